#include "logdocument.h"

#include <QTextDocument>

// Placeholder until the document is written.

namespace {
QTextDocument* g_document = nullptr;
}  // namespace

LogDocument::LogDocument(QObject* parent) : QObject(parent)
{
    g_document = new QTextDocument(this);
}

QTextDocument* LogDocument::textDocument() const
{
    return g_document;
}

QString LogDocument::filePath() const
{
    return QString();
}

bool LogDocument::isModified() const
{
    return false;
}

void LogDocument::clear() {}

bool LogDocument::load(const QString&, QString*)
{
    return false;
}

bool LogDocument::save(const QString&, QString*)
{
    return false;
}

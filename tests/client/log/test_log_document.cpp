// The log document: new, open and save as RTF under native file names, no undo history, and
// failures that leave the log and the old file as they were.
#include <gtest/gtest.h>

#include "logdocument.h"
#include "nativepath.h"
#include "qt_text.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString OPEN_FAILED = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを開けませんでした。");
const QString SAVE_FAILED = QStringLiteral("ﾄﾞｷｭﾒﾝﾄを保存できませんでした。");

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Files of the process may grow to at most `bytes` while it lives; SIGXFSZ is ignored, so that
// a longer write fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

struct LogDocumentTest : ::testing::Test {
    QTemporaryDir dir;
    LogDocument log;

    QString pathOf(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(LogDocumentTest, SaveClearOpenKeepsTextAndColours)
{
    log.appendLine(QStringLiteral("guest1 : こんにちは 表示"), Qt::red);
    log.appendLine(QStringLiteral("メッセージ : guest2さんがログインしました"), Qt::blue);
    const QString html = log.textDocument()->toHtml();
    const QString path = pathOf(QStringLiteral("log.rtf"));

    ASSERT_TRUE(log.save(path));
    EXPECT_EQ(path, log.filePath());
    EXPECT_FALSE(log.isModified());

    log.clear();
    EXPECT_TRUE(log.textDocument()->isEmpty());
    EXPECT_EQ(QString(), log.filePath());

    ASSERT_TRUE(log.load(path));
    EXPECT_EQ(html, log.textDocument()->toHtml());
    EXPECT_EQ(path, log.filePath());
    EXPECT_FALSE(log.isModified());

    // Saved again, the opened log gives the same file; lines that arrive go after its text.
    const QString again = pathOf(QStringLiteral("again.rtf"));
    ASSERT_TRUE(log.save(again));
    EXPECT_EQ(contentOf(path), contentOf(again));
    log.appendLine(QStringLiteral("guest3 : later"), Qt::black);
    EXPECT_EQ(QStringLiteral("guest1 : こんにちは 表示\nメッセージ : guest2さんがログインしました\n"
                             "guest3 : later\n"),
              log.textDocument()->toPlainText());
}

TEST_F(LogDocumentTest, KeepsNativeFileNames)
{
    for (const QString& name : {QStringLiteral("ログ〜1.rtf"), QStringLiteral("café.rtf")}) {
        log.clear();
        log.appendLine(name, Qt::black);
        const QString path = pathOf(name);
        ASSERT_TRUE(log.save(path)) << name.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(name)) << name.toStdString();

        log.clear();
        ASSERT_TRUE(log.load(path)) << name.toStdString();
        EXPECT_EQ(name + '\n', log.textDocument()->toPlainText());
        EXPECT_EQ(path, log.filePath());
        QFile::remove(path);
    }
}

TEST_F(LogDocumentTest, OpensFilesWhoseNamesAreNotUtf8)
{
    // Names as the system gives them: every byte is kept from the path to open(2).
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray names[] = {
        "\xff.rtf",
        "\x83\x8d\x83\x4f.rtf",          // ログ in Shift-JIS
        "\xa5\xed\xa5\xb0.rtf",          // ログ in EUC-JP
        "caf\xe9 \xed\xa0\x80.rtf",      // Latin-1, and a surrogate written as UTF-8
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray bytes = folder + name;
        const int file = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(file, 0);
        const QByteArray rtf = "{\\rtf1 " + name.toHex() + "\\par}";
        ASSERT_EQ(ssize_t(rtf.size()), ::write(file, rtf.constData(), size_t(rtf.size())));
        ::close(file);

        const QString path = NativePath::fromBytes(bytes);
        EXPECT_EQ(bytes, NativePath::toBytes(path));
        EXPECT_TRUE(NativePath::holdsForeignBytes(path));
        ASSERT_TRUE(log.load(path));
        EXPECT_EQ(QString::fromLatin1(name.toHex()) + '\n', log.textDocument()->toPlainText());
        // Qt could not write to that name: a save asks for one.
        EXPECT_EQ(QString(), log.filePath());
    }
}

TEST(NativePath, KeepsEveryByteAndLeavesUtf8AsQtReadsIt)
{
    const QByteArray utf8Names[] = {"log.rtf", "\xe3\x83\xad\xe3\x82\xb0.rtf", "caf\xc3\xa9", "\xf0\x9f\x98\x80",
                                    "/tmp/a b/c"};
    for (const QByteArray& name : utf8Names) {
        EXPECT_EQ(QFile::decodeName(name), NativePath::fromBytes(name)) << name.toStdString();
        EXPECT_EQ(name, NativePath::toBytes(NativePath::fromBytes(name)));
        EXPECT_FALSE(NativePath::holdsForeignBytes(NativePath::fromBytes(name)));
    }
    const QByteArray otherNames[] = {"\x80", "\xc0\xaf", "\xe3\x83", "\xf4\x90\x80\x80", "a\xff" "b\xfe",
                                     "\xed\xb2\x80", "\xf0\x90\xb2\x80\xff"};
    for (const QByteArray& name : otherNames) {
        EXPECT_EQ(name, NativePath::toBytes(NativePath::fromBytes(name))) << name.toHex().toStdString();
        EXPECT_TRUE(NativePath::holdsForeignBytes(NativePath::fromBytes(name))) << name.toHex().toStdString();
    }
    // U+10080 is written with the surrogate U+DC80 as its second half: a character, no kept byte.
    EXPECT_EQ(QByteArray("\xf0\x90\x82\x80"), NativePath::toBytes(QString::fromUcs4(U"\U00010080")));
}

TEST_F(LogDocumentTest, KeepsItsNewestLinesAndSaysOnceThatTheOldestGo)
{
    int told = 0;
    QObject::connect(&log, &LogDocument::oldestLinesDropped, [&told] { ++told; });
    // Lines come in edits of a thousand, as a flood brings them; the log is cut after each edit.
    const auto append = [this](int from, int count) {
        log.beginAppending();
        for (int i = from; i < from + count; ++i)
            log.appendLine(QStringLiteral("guest : line %1").arg(i), Qt::black);
        log.endAppending();
    };
    const auto lines = [this] { return log.textDocument()->blockCount() - 1; };
    const auto firstLine = [this] { return log.textDocument()->firstBlock().text(); };
    for (int from = 0; from < LogDocument::MAX_LINES; from += 1000)
        append(from, 1000);
    EXPECT_EQ(LogDocument::MAX_LINES, lines());
    EXPECT_EQ(0, told);

    append(LogDocument::MAX_LINES, 1);
    EXPECT_EQ(LogDocument::MAX_LINES - LogDocument::DROPPED_LINES, lines());
    EXPECT_EQ(QStringLiteral("guest : line %1").arg(LogDocument::DROPPED_LINES + 1), firstLine());
    EXPECT_EQ(QStringLiteral("guest : line %1").arg(LogDocument::MAX_LINES), log.textDocument()->lastBlock().previous().text());
    for (int from = LogDocument::MAX_LINES + 1; from < LogDocument::MAX_LINES + 5000; from += 1000)
        append(from, 1000);
    EXPECT_LE(lines(), LogDocument::MAX_LINES);
    EXPECT_EQ(1, told);
    EXPECT_FALSE(log.isModified());
    EXPECT_FALSE(log.textDocument()->isUndoAvailable());

    // An emptied log says it again when it next fills up.
    log.clear();
    for (int from = 0; from <= LogDocument::MAX_LINES; from += 1000)
        append(from, 1000);
    EXPECT_EQ(2, told);
}

TEST_F(LogDocumentTest, ALargeLogIsReadInPartsWithLinesThatArriveMeanwhileAfterIt)
{
    // The largest log that Brisko keeps, saved as Brisko saves it: it is read whole.
    log.beginAppending();
    for (int i = 0; i < LogDocument::MAX_LINES; ++i)
        log.appendLine(QStringLiteral("guest%1 : line %2").arg(i % 20).arg(i), i % 2 ? Qt::red : Qt::blue);
    log.endAppending();
    const QString path = pathOf(QStringLiteral("large.rtf"));
    ASSERT_TRUE(log.save(path));
    log.clear();

    // The parts come while the file is read, not only once it has been.
    int parts = 0;
    int linesReadByTheFirstPart = -1;
    ASSERT_TRUE(log.load(path, nullptr, [&] {
        if (parts++ > 0)
            return;
        linesReadByTheFirstPart = log.textDocument()->blockCount() - 1;
        log.appendLine(QStringLiteral("guest : while it loads"), Qt::black);
    }));
    EXPECT_GE(parts, 2);
    EXPECT_LT(linesReadByTheFirstPart, LogDocument::MAX_LINES);
    EXPECT_FALSE(log.loadedPartly());
    EXPECT_EQ(path, log.filePath());
    QTextDocument* text = log.textDocument();
    EXPECT_EQ(QStringLiteral("guest : while it loads"), text->lastBlock().previous().text());
    EXPECT_EQ(QStringLiteral("guest19 : line %1").arg(LogDocument::MAX_LINES - 1),
              text->lastBlock().previous().previous().text());
    EXPECT_FALSE(log.isModified());
}

TEST_F(LogDocumentTest, LeavesNoUndoHistory)
{
    const QString path = pathOf(QStringLiteral("log.rtf"));
    writeFile(path, "{\\rtf1 saved line\\par}");
    QTextDocument* text = log.textDocument();
    // A view may turn undo on; what it did before a load or a clear is not undone afterwards.
    const auto editThenReplace = [&](const std::function<void()>& replace) {
        text->setUndoRedoEnabled(true);
        QTextCursor(text).insertText(QStringLiteral("typed "));
        ASSERT_TRUE(text->isUndoAvailable());
        replace();
        const QString afterwards = text->toPlainText();
        EXPECT_FALSE(text->isUndoAvailable());
        text->undo();
        EXPECT_EQ(afterwards, text->toPlainText());
        EXPECT_FALSE(log.isModified());
    };
    editThenReplace([&] { ASSERT_TRUE(log.load(path)); });
    editThenReplace([&] { log.clear(); });
}

TEST_F(LogDocumentTest, FailedOpenLeavesTheLogAsItWas)
{
    const QString saved = pathOf(QStringLiteral("saved.rtf"));
    log.appendLine(QStringLiteral("guest1 : kept"), Qt::red);
    ASSERT_TRUE(log.save(saved));
    const QString before = log.textDocument()->toHtml();

    // What is not a regular file, or is larger than any log, is not read at all: reading it
    // would never end (a device, a FIFO without a writer) or freeze the window for long.
    const QString tooLarge = pathOf(QStringLiteral("too large.rtf"));
    {
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(LogDocument::MAX_FILE_BYTES + 1));  // sparse: no disk taken
    }
    const QString fifo = pathOf(QStringLiteral("fifo"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));

    for (const QString& path : {pathOf(QStringLiteral("missing.rtf")), dir.path(), tooLarge, fifo,
                                QStringLiteral("/dev/zero")}) {
        QString message;
        EXPECT_FALSE(log.load(path, &message)) << path.toStdString();
        EXPECT_EQ(OPEN_FAILED, message);
        EXPECT_EQ(before, log.textDocument()->toHtml());
        EXPECT_EQ(saved, log.filePath());
    }
}

TEST_F(LogDocumentTest, FailedSaveKeepsTheOldFile)
{
    const QString path = pathOf(QStringLiteral("log.rtf"));
    const QByteArray old = "{\\rtf1 old}";
    writeFile(path, old);
    log.appendLine(QStringLiteral("guest1 : a line far longer than the file may grow"), Qt::red);

    QString message;
    {
        // The disk fills up part-way through the file.
        FileSizeLimit limit(old.size() + 8);
        EXPECT_FALSE(log.save(path, &message));
    }
    EXPECT_EQ(SAVE_FAILED, message);
    EXPECT_EQ(old, contentOf(path));
    EXPECT_EQ(QStringList{QStringLiteral("log.rtf")}, QDir(dir.path()).entryList(QDir::Files));
    EXPECT_EQ(QString(), log.filePath());

    message.clear();
    EXPECT_FALSE(log.save(pathOf(QStringLiteral("no folder/log.rtf")), &message));
    EXPECT_EQ(SAVE_FAILED, message);
    EXPECT_EQ(QString(), log.filePath());
}

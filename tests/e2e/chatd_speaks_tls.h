// Whether a build of chatd serves TLS: its --help names --tls-cert.
#pragma once

#include <QProcess>

#include <string>

inline bool chatdSpeaksTls(const std::string& program)
{
    QProcess help;
    help.setProcessChannelMode(QProcess::MergedChannels);
    help.start(QString::fromStdString(program), {QStringLiteral("--help")});
    return help.waitForFinished(5000) && help.readAll().contains("--tls-cert");
}

/*
 * Parses the arguments without letting Qt act on them, then decides in a fixed order: fatal parse
 * errors, help, version, remaining parse errors, stray arguments. Usage errors come back to the
 * caller as status 2, while help and version end the process inside the call.
 */
#include "startup/CommandLine.h"

#include <QCommandLineParser>
#include <cstdio>

namespace ps {

int handleCommandLine(const QCoreApplication& app, bool unknownIsFatal) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Ping, trace route and DNS lookup tool for the desktop.\n"
        "Besides these it takes Qt's own options (-platform, -style, -reverse,\n"
        "-session and others), which --help-all lists."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const bool parsed = parser.parse(app.arguments());
    auto usageError = [&parser](const QString& what) {
        std::fprintf(stderr, "packetscopia: %s Try 'packetscopia --help'.\n", qPrintable(what));
        return 2;
    };
    if (!parsed && unknownIsFatal) return usageError(parser.errorText());
    // Help and version never reach the single-instance lock or a running program.
    if (parsed && parser.isSet(QStringLiteral("help-all"))) parser.process(app);
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet(version)) parser.showVersion();
    // With unknownIsFatal false a failed parse gets this far: unknown options pass on as 0, but an
    // error that names none still gives 2.
    if (!parsed && parser.unknownOptionNames().isEmpty()) return usageError(parser.errorText());
    if (parsed && !parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    return 0;
}

}  // namespace ps

// devicesim: plays a site of simulated devices on the network it is started
// in (a private lab namespace), for the discovery and setup tests.
//
//   devicesim --site FILE --log FILE [--ready FILE] [--tvt-sdk-script FILE]
//   devicesim --list-ips FILE
//   devicesim --generate MIX --out FILE [--base-ip A] [--netmask M] [--gateway G]
//             [--max-delay-ms N] [--unicast-share F] [--seed N]

#include "EventLog.h"
#include "Family.h"
#include "NamespaceGuard.h"
#include "SignalWatcher.h"
#include "Simulator.h"
#include "Site.h"
#include "SiteGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// The process's exit status, by which a calling script tells wrong arguments from a bad site file
// or a refused namespace; renumbering changes what such a script sees. QCommandLineParser itself
// also exits with 1 on an unknown option, the same as Usage.
enum ExitCode { Ok = 0, Usage = 1, BadInput = 2, HostNamespace = 3, RunFailure = 4 };

// Returns the code it was given, so a caller can report and leave in one statement. Messages go to
// stderr, which keeps the address list on stdout clear of them.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "devicesim: %s\n", qPrintable(message));
    return code;
}

// Loads the site with the same call as serve(), so a file that fails to load there prints no
// addresses here either. It starts no simulator and therefore skips the namespace check.
int listIps(const FamilyRegistry &registry, const QString &path)
{
    Site site;
    QString error;
    if (!site.load(path, registry, &error))
        return fail(BadInput, error);
    QTextStream out(stdout);
    for (const QString &address : site.siteAddresses())
        out << address << '\n';
    return Ok;
}

int generate(const FamilyRegistry &registry, const QCommandLineParser &args)
{
    if (!args.isSet(QStringLiteral("out")))
        return fail(Usage, QStringLiteral("--generate needs --out FILE"));
    // Options not given keep the defaults of GeneratorOptions. The help in main() spells defaults
    // out as plain text, so a changed default needs a change there too.
    GeneratorOptions options;
    options.mix = args.value(QStringLiteral("generate"));
    if (args.isSet(QStringLiteral("base-ip")))
        options.baseIp = args.value(QStringLiteral("base-ip"));
    if (args.isSet(QStringLiteral("netmask")))
        options.netmask = args.value(QStringLiteral("netmask"));
    if (args.isSet(QStringLiteral("gateway")))
        options.gateway = args.value(QStringLiteral("gateway"));
    // One flag serves all three numbers. Each conversion runs only while it is still true, so a
    // later good number cannot hide an earlier bad one: with --max-delay-ms x --seed 5, toInt()
    // clears the flag, the seed is not read and Usage is returned.
    bool ok = true;
    if (args.isSet(QStringLiteral("max-delay-ms")))
        options.maxDelayMs = args.value(QStringLiteral("max-delay-ms")).toInt(&ok);
    if (ok && args.isSet(QStringLiteral("unicast-share")))
        options.unicastShare = args.value(QStringLiteral("unicast-share")).toDouble(&ok);
    if (ok && args.isSet(QStringLiteral("seed")))
        options.seed = args.value(QStringLiteral("seed")).toUInt(&ok);
    if (!ok)
        return fail(Usage, QStringLiteral("--max-delay-ms, --unicast-share and --seed take numbers"));

    QJsonDocument document;
    QString error;
    if (!generateSite(registry, options, &document, &error))
        return fail(BadInput, error);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier site file as it was.
    QSaveFile file(args.value(QStringLiteral("out")));
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        return fail(RunFailure, QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return Ok;
}

bool writeReadyFile(const QString &path, QString *error)
{
    // Written whole or not at all: whoever polls for it must never read a
    // half-written file.
    QSaveFile file(path);
    // "ready\n" is 6 bytes; a shorter write counts as a failure, and without commit() no file
    // appears under the path.
    if (!file.open(QIODevice::WriteOnly) || file.write("ready\n") != 6 || !file.commit()) {
        *error = QStringLiteral("cannot write the ready file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The order of the steps matters: the site is checked first, then the namespace, and only then is
// the log opened and the simulator started. The locals are destroyed in reverse order, so the
// simulator goes before the log and the site it was given.
int serve(QCoreApplication &app, const FamilyRegistry &registry, const QCommandLineParser &args)
{
    if (!args.isSet(QStringLiteral("log")))
        return fail(Usage, QStringLiteral("--site needs --log FILE"));

    QString error;
    SignalWatcher signalWatcher;
    if (!signalWatcher.install(&error))
        return fail(RunFailure, error);
    // Termination only ends app.exec() below, so the simulator is still stopped and the log closed
    // on the way out.
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &app, &QCoreApplication::quit);

    Site site;
    if (!site.load(args.value(QStringLiteral("site")), registry, &error))
        return fail(BadInput, error);

    QString why;
    // Comes before anything is started, so a refused run sends nothing. A bad site file is
    // reported first, with BadInput, even in the host's namespace.
    if (inInitialNetworkNamespace(&why))
        return fail(HostNamespace, QStringLiteral("refusing to serve: %1. The simulator broadcasts as devices; "
                                                  "run it only inside a private network namespace "
                                                  "(ip netns exec NAME devicesim ...).").arg(why));

    EventLog log;
    if (!log.open(args.value(QStringLiteral("log")), &error))
        return fail(RunFailure, error);

    Simulator simulator(registry, site, log);
    if (args.isSet(QStringLiteral("tvt-sdk-script")))
        simulator.setTvtSdkScriptPath(args.value(QStringLiteral("tvt-sdk-script")));
    if (!simulator.start(&error)) {
        log.close();
        return fail(RunFailure, error);
    }
    // Written only after start() has succeeded, because whoever waits for this file takes it as
    // the sign to begin. If it cannot be written the run ends, since the waiting side would never
    // learn that the devices are up.
    if (args.isSet(QStringLiteral("ready")) && !writeReadyFile(args.value(QStringLiteral("ready")), &error)) {
        log.close();
        return fail(RunFailure, error);
    }

    // Blocks until quit() is called. The simulator is stopped before the log it was given is
    // closed. The result of exec() is not used: a run ended by a termination request counts as Ok.
    app.exec();
    simulator.stop();
    log.close();
    return Ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicesim"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Plays simulated devices from a JSON site file."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("site"), QStringLiteral("Serve the devices of this site file."), QStringLiteral("FILE")},
        {QStringLiteral("log"), QStringLiteral("Write JSON-lines events here."), QStringLiteral("FILE")},
        {QStringLiteral("ready"), QStringLiteral("Write \"ready\" here once every socket is bound."), QStringLiteral("FILE")},
        {QStringLiteral("tvt-sdk-script"), QStringLiteral("Keep the TVT SDK stand-in's script here, from the site's TVT devices."),
         QStringLiteral("FILE")},
        {QStringLiteral("list-ips"), QStringLiteral("Print the device addresses of a site file and exit."), QStringLiteral("FILE")},
        {QStringLiteral("generate"), QStringLiteral("Write a generated site, e.g. QZ:1000,GLINT:100."), QStringLiteral("MIX")},
        {QStringLiteral("out"), QStringLiteral("File the generated site goes to."), QStringLiteral("FILE")},
        {QStringLiteral("base-ip"), QStringLiteral("First generated address (10.81.1.1)."), QStringLiteral("IP")},
        {QStringLiteral("netmask"), QStringLiteral("Generated netmask (255.255.0.0)."), QStringLiteral("MASK")},
        {QStringLiteral("gateway"), QStringLiteral("Generated gateway (10.81.0.254)."), QStringLiteral("IP")},
        {QStringLiteral("max-delay-ms"), QStringLiteral("Answer delays are random in [0, N] (200)."), QStringLiteral("N")},
        {QStringLiteral("unicast-share"), QStringLiteral("Share of devices answering by unicast (0.5)."), QStringLiteral("F")},
        {QStringLiteral("seed"), QStringLiteral("Random seed (1)."), QStringLiteral("N")},
    });
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // options declared above.
    args.process(app);
    if (!args.positionalArguments().isEmpty())
        return fail(Usage, QStringLiteral("unexpected argument %1").arg(args.positionalArguments().first()));

    // Filled before any mode runs, since all three pass it on to load or generate a site. It lives
    // in main() and so outlasts the simulator that serve() builds with it.
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);

    // Counts the modes asked for: --site with --list-ips gives 2, no mode gives 0, and both are
    // refused.
    const int modes = int(args.isSet(QStringLiteral("site"))) + int(args.isSet(QStringLiteral("list-ips")))
                      + int(args.isSet(QStringLiteral("generate")));
    if (modes != 1)
        return fail(Usage, QStringLiteral("give exactly one of --site, --list-ips or --generate (see --help)"));
    if (args.isSet(QStringLiteral("list-ips")))
        return listIps(registry, args.value(QStringLiteral("list-ips")));
    if (args.isSet(QStringLiteral("generate")))
        return generate(registry, args);
    // With exactly one mode set and the other two ruled out, --site is known to be given here, and
    // serve() reads its value without asking again.
    return serve(app, registry, args);
}

#include "ViewModels/ChartWindowViewModel.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Velmora::ViewModels;
using namespace std::chrono_literals;

namespace {

qint64 LocalMs(int hour, int minute, int second)
{
    return QDateTime(QDate(2025, 3, 14), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

// Answers the path request like a save dialog would, and remembers what it was asked.
struct Dialog
{
    struct State
    {
        QString answer;
        int calls = 0;
        QString suggested;
        std::chrono::milliseconds delay = 0ms;
        bool fail = false;
        ChartWindowViewModel* unsubscribeFrom = nullptr;
        int token = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    static QCoro::Task<QString> answer(std::shared_ptr<State> state, QString suggested)
    {
        ++state->calls;
        state->suggested = suggested;
        if (state->delay > 0ms)
            co_await QCoro::sleepFor(state->delay);
        if (state->unsubscribeFrom)
            state->unsubscribeFrom->UnsubscribeExportFileRequested(state->token);
        if (state->fail)
            throw std::runtime_error("对话框打不开");
        co_return QString(state->answer); // a copy: QCoro 0.8 moves from a co_returned lvalue
    }

    void attach(ChartWindowViewModel& vm) const
    {
        state->token = vm.SubscribeExportFileRequested([s = state](QString name) { return answer(s, name); });
    }
};

void RunExport(ChartWindowViewModel& vm)
{
    auto* command = qobject_cast<AsyncRelayCommand*>(vm.ExportCsvCommand());
    QVERIFY(command);
    QCoro::waitFor(command->ExecuteAsync());
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The earlier export that an export replaces, or must leave as it was.
const QByteArray EarlierExport("earlier export\n");

bool WriteEarlierExport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EarlierExport) == EarlierExport.size();
}

// Four samples one second apart from 15:30:12.
void AddSamples(ChartWindowViewModel& vm)
{
    auto now = std::make_shared<std::atomic<qint64>>(LocalMs(15, 30, 12));
    vm.SetClock([now] { return now->load(); });
    const double samples[][2] = {{45.3, 22.1}, {45.4, 22.0}, {100.0, -3.5}, {0.0, 0.0}};
    for (const auto& s : samples) {
        vm.AddDataPoint(s[0], s[1]);
        *now += 1000;
    }
    *now = LocalMs(15, 30, 20);
}

const QByteArray Bom("\xEF\xBB\xBF");

// The file type of path (S_IFREG, S_IFIFO, ...), 0 when it does not exist.
mode_t FileType(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// The reading end of a named pipe or a terminal, on a thread of its own. It takes nothing until
// the GUI thread's event loop has run while the export is under way (so an export that blocked
// that thread would show), then reads until the writer closes or `wanted` bytes have come; or,
// told to leave, it closes its end once the export has begun.
struct Reader
{
    int fd = -1;
    QByteArray received;
    std::atomic<bool> loopRan{false};
    bool sawLoopRun = false;
    std::thread thread;

    void Start(qsizetype wanted, bool leave)
    {
        thread = std::thread([this, wanted, leave] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return;
            if (leave) {
                ::close(std::exchange(fd, -1));
                return;
            }
            for (int waited = 0; !loopRan && waited < 30000; ++waited)
                std::this_thread::sleep_for(1ms);
            sawLoopRun = loopRan;
            char buffer[4096];
            while (received.size() < wanted && ::poll(&p, 1, 30000) > 0) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
                else if (n == 0 || errno != EAGAIN)
                    break;
            }
        });
    }
    ~Reader()
    {
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }
};

// Until it goes, the process may write files up to `bytes` long: past that the disk is "full"
// (EFBIG, with SIGXFSZ ignored). The limit is process-wide, so it is lifted on every way out.
struct FileSizeLimit
{
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
    bool active = false;

    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &previous) != 0)
            return;
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        if (active)
            ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};

// Until it goes, this thread acts on files as the ordinary user "nobody": root ignores folder
// permissions and may replace anyone's file. An ordinary user is one already.
struct OrdinaryUser
{
    bool asRoot = ::geteuid() == 0;
    bool active = !asRoot;

    OrdinaryUser()
    {
        if (!asRoot)
            return;
        ::setfsuid(65534);
        active = ::setfsuid(65534) == 65534;
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
    ~OrdinaryUser()
    {
        if (asRoot)
            ::setfsuid(0);
    }
};

// Whether this thread may open path for writing (without changing it): the folders above a
// temporary folder may be closed to an ordinary user.
bool MayWrite(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class TestCsvExport : public QObject
{
    Q_OBJECT
    QTemporaryDir _home;
    QString _desktop;
    QTemporaryDir* _work = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // The desktop fallback goes to $HOME/Desktop when no user-dirs file says otherwise.
        qputenv("HOME", QFile::encodeName(_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath(u"config"_qs)));
        _desktop = _home.filePath(u"Desktop"_qs);
        QVERIFY(QDir().mkpath(_desktop));
    }

    void init()
    {
        _work = new QTemporaryDir;
        QVERIFY(_work->isValid());
        QDir desktop(_desktop);
        for (const QString& name : desktop.entryList(QDir::Files))
            QVERIFY(desktop.remove(name));
    }

    void cleanup()
    {
        delete _work;
        _work = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    void writesTheExactBytes()
    {
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"out.csv"_qs);
        dialog.attach(vm);
        RunExport(vm);

        QCOMPARE(dialog.state->calls, 1);
        QCOMPARE(dialog.state->suggested, u"温湿度数据_20250314_153020.csv"_qs);
        QCOMPARE(vm.ExportStatus(), u"已导出 4 条数据"_qs);
        const QByteArray expected = Bom
            + u"时间,湿度(%RH),温度(℃)\n"
              "2025-03-14 15:30:12,45.3,22.1\n"
              "2025-03-14 15:30:13,45.4,22.0\n"
              "2025-03-14 15:30:14,100.0,-3.5\n"
              "2025-03-14 15:30:15,0.0,0.0\n"_qs.toUtf8();
        QCOMPARE(ReadAll(dialog.state->answer), expected);
        // The export leaves the buffer alone.
        QCOMPARE(vm.DataPointCount(), 4);
    }

    void commaDecimalLocaleKeepsThreeColumns()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"de.csv"_qs);
        dialog.attach(vm);
        RunExport(vm);

        QCOMPARE(vm.ExportStatus(), u"已导出 4 条数据"_qs);
        const QByteArray expected = Bom
            + u"时间,湿度(%RH),温度(℃)\n"
              "2025-03-14 15:30:12,\"45,3\",\"22,1\"\n"
              "2025-03-14 15:30:13,\"45,4\",\"22,0\"\n"
              "2025-03-14 15:30:14,\"100,0\",\"-3,5\"\n"
              "2025-03-14 15:30:15,\"0,0\",\"0,0\"\n"_qs.toUtf8();
        QCOMPARE(ReadAll(dialog.state->answer), expected);
    }

    void fullBufferGivesHeaderAnd3600Lines()
    {
        ChartWindowViewModel vm;
        for (int i = 0; i <= ChartWindowViewModel::MaxDataPoints; ++i)
            vm.AddDataPoint(i % 1000 / 10.0, 20);
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"full.csv"_qs);
        dialog.attach(vm);
        RunExport(vm);

        QCOMPARE(vm.ExportStatus(), u"已导出 3600 条数据"_qs);
        const QList<QByteArray> lines = ReadAll(dialog.state->answer).split('\n');
        QCOMPARE(lines.size(), 3602); // 3601 lines, each ended by a line break
        QVERIFY(lines.last().isEmpty());
        QVERIFY(lines[1].endsWith(",0.1,20.0")); // the first sample was trimmed
    }

    void emptyBufferOpensNoDialog()
    {
        ChartWindowViewModel vm;
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"none.csv"_qs);
        dialog.attach(vm);
        RunExport(vm);
        QCOMPARE(vm.ExportStatus(), u"没有数据可导出"_qs);
        QCOMPARE(dialog.state->calls, 0);
        QVERIFY(!QFile::exists(dialog.state->answer));
    }

    void noPathCancels_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("unsubscribeFirst");
        QTest::newRow("no path") << QString() << false;
        QTest::newRow("empty path") << QString(u""_qs) << false;
        // The window closed while its dialog was open: still a cancel, never a desktop write.
        QTest::newRow("subscriber gone meanwhile") << QString() << true;
    }

    void noPathCancels()
    {
        QFETCH(QString, answer);
        QFETCH(bool, unsubscribeFirst);
        ChartWindowViewModel vm;
        vm.setExportStatus(u"已导出 9 条数据"_qs);
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = answer;
        if (unsubscribeFirst)
            dialog.state->unsubscribeFrom = &vm;
        dialog.attach(vm);
        RunExport(vm);
        QCOMPARE(dialog.state->calls, 1);
        QCOMPARE(vm.HasExportFileRequestedSubscriber(), !unsubscribeFirst);
        QCOMPARE(vm.ExportStatus(), u"导出已取消"_qs);
        QVERIFY(QDir(_desktop).entryList(QDir::Files).isEmpty());
    }

    void withoutSubscriberWritesToTheDesktop()
    {
        ChartWindowViewModel vm;
        AddSamples(vm);
        RunExport(vm);
        QCOMPARE(vm.ExportStatus(), u"已导出 4 条数据"_qs);
        const QString expected = QDir(_desktop).filePath(u"温湿度数据_20250314_153020.csv"_qs);
        QCOMPARE(QDir(_desktop).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
        QVERIFY(ReadAll(expected).startsWith(Bom + u"时间,湿度(%RH),温度(℃)\n2025-03-14 15:30:12,45.3,22.1\n"_qs.toUtf8()));
    }

    void replacesAnExistingFileWhole()
    {
        const QString path = _work->filePath(u"old.csv"_qs);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = path;
        dialog.attach(vm);
        RunExport(vm);
        QCOMPARE(vm.ExportStatus(), u"已导出 4 条数据"_qs);
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.startsWith(Bom));
        QVERIFY(!bytes.contains('x'));
        QCOMPARE(bytes.count('\n'), 5);
    }

    void fileThatCannotBeCreatedFails_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing folder") << u"missing/out.csv"_qs;
        QTest::newRow("path is a folder") << u"folder"_qs;
    }

    void fileThatCannotBeCreatedFails()
    {
        QFETCH(QString, relativePath);
        QVERIFY(QDir(_work->path()).mkdir(u"folder"_qs));
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = _work->filePath(relativePath);
        dialog.attach(vm);
        RunExport(vm);
        QVERIFY2(vm.ExportStatus().startsWith(u"导出失败: "_qs), qPrintable(vm.ExportStatus()));
        QVERIFY(vm.ExportStatus().size() > 6); // a reason follows
        QCOMPARE(vm.DataPointCount(), 4);
        QCOMPARE(QDir(_work->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{u"folder"_qs});
    }

    // A target that is not a regular file is written to, never replaced; the export waits for a
    // slow reader without holding up the event loop, and a reader that is absent, leaves or takes
    // nothing for 10 s fails the export.
    void targetThatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<bool>("readerLeaves");
        QTest::addColumn<bool>("readerTakesNothing");
        QTest::addColumn<QString>("status");
        QTest::newRow("pipe with a reader") << u"pipe"_qs << true << false << false << u"已导出 3600 条数据"_qs;
        QTest::newRow("pipe without a reader") << u"pipe"_qs << false << false << false
                                               << u"导出失败: No such device or address"_qs;
        QTest::newRow("pipe whose reader leaves") << u"pipe"_qs << true << true << false
                                                  << u"导出失败: Broken pipe"_qs;
        QTest::newRow("pipe whose reader takes nothing") << u"pipe"_qs << true << false << true
                                                         << u"导出失败: 10 秒内没有程序读取数据"_qs;
        QTest::newRow("terminal with a reader") << u"terminal"_qs << true << false << false
                                                << u"已导出 3600 条数据"_qs;
    }

    void targetThatIsNotARegularFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, reader);
        QFETCH(bool, readerLeaves);
        QFETCH(bool, readerTakesNothing);
        QFETCH(QString, status);

        // More than a pipe holds, so the export has to wait for its reader.
        ChartWindowViewModel vm;
        for (int i = 0; i < ChartWindowViewModel::MaxDataPoints; ++i)
            vm.AddDataPoint(i % 1000 / 10.0, 20);
        Dialog dialog;
        dialog.attach(vm);
        dialog.state->answer = _work->filePath(u"regular.csv"_qs);
        RunExport(vm);
        const QByteArray expected = ReadAll(dialog.state->answer);
        QVERIFY(expected.size() > 65536);
        QVERIFY(QFile::remove(dialog.state->answer));

        Reader read;
        int terminal = -1;
        QString path;
        if (target == u"pipe"_qs) {
            path = _work->filePath(u"pipe.csv"_qs);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (reader)
                read.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            read.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(read.fd >= 0);
            QCOMPARE(::grantpt(read.fd), 0);
            QCOMPARE(::unlockpt(read.fd), 0);
            path = QFile::decodeName(::ptsname(read.fd));
            // Held open so the reader sees no hang-up before the export opens it; raw, so the
            // bytes pass unchanged.
            terminal = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(terminal >= 0);
            termios raw{};
            QCOMPARE(::tcgetattr(terminal, &raw), 0);
            ::cfmakeraw(&raw);
            QCOMPARE(::tcsetattr(terminal, TCSANOW, &raw), 0);
        }
        QVERIFY(!reader || read.fd >= 0);
        const mode_t type = FileType(path);
        if (reader && !readerTakesNothing)
            read.Start(expected.size(), readerLeaves);

        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&read] { read.loopRan = true; });
        if (!readerTakesNothing) // nobody to tell, and 10 s of it would keep a core busy
            heartbeat.start(0);
        dialog.state->answer = path;
        RunExport(vm);
        heartbeat.stop();
        if (read.thread.joinable())
            read.thread.join();

        QCOMPARE(vm.ExportStatus(), status);
        QCOMPARE(FileType(path), type);
        if (terminal >= 0)
            ::close(terminal);
        if (status.startsWith(u"已导出"_qs)) {
            QVERIFY(read.sawLoopRun);
            QCOMPARE(read.received, expected);
        }
        QCOMPARE(QDir(_work->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 target == u"pipe"_qs ? QStringList{u"pipe.csv"_qs} : QStringList());
    }

    // An existing file the user may write, in a folder that takes no new file: the safe save has
    // nowhere to put its temporary file, so the file is written in place.
    void writableFileInAFolderThatTakesNoNewFile()
    {
        const QString folder = _work->filePath(u"locked"_qs);
        QVERIFY(QDir().mkdir(folder));
        const QString path = QDir(folder).filePath(u"out.csv"_qs);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
        const auto listOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(path, all));
        QVERIFY(QFile::setPermissions(folder, listOnly));
        QVERIFY(QFile::setPermissions(_work->path(), listOnly | QFile::WriteOwner));

        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = path;
        dialog.attach(vm);
        // Root ignores folder permissions; this thread then acts on files as an ordinary user.
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            ::setfsuid(65534);
            const bool switched = ::setfsuid(65534) == 65534;
            const int probe = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            if (probe >= 0)
                ::close(probe);
            if (!switched || probe < 0) {
                ::setfsuid(0);
                QFile::setPermissions(folder, listOnly | QFile::WriteOwner);
                QSKIP("cannot act as an ordinary user on the temporary folder");
            }
        }
        RunExport(vm);
        if (asRoot)
            ::setfsuid(0);
        QVERIFY(QFile::setPermissions(folder, listOnly | QFile::WriteOwner));

        QCOMPARE(vm.ExportStatus(), u"已导出 4 条数据"_qs);
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.startsWith(Bom));
        QVERIFY(!bytes.contains('x'));
        QCOMPARE(bytes.count('\n'), 5);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"out.csv"_qs});
    }

    // A disk that fills before the whole CSV is on it (a file-size limit of half its size) fails
    // the export at every size: within Qt's write buffer of 16 KiB (up to about 500 samples) and
    // beyond it, through the safe save and in place. The safe save keeps the earlier file.
    void fullDiskFailsTheExport_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("inPlace");
        for (const bool inPlace : {false, true}) {
            for (const int samples : {1, 4, 500, 3600})
                QTest::addRow("%d samples, %s", samples, inPlace ? "in place" : "safe save") << samples << inPlace;
        }
    }

    void fullDiskFailsTheExport()
    {
        QFETCH(int, samples);
        QFETCH(bool, inPlace);

        ChartWindowViewModel vm;
        for (int i = 0; i < samples; ++i)
            vm.AddDataPoint(50, 20);
        Dialog dialog;
        dialog.attach(vm);
        dialog.state->answer = _work->filePath(u"whole.csv"_qs);
        RunExport(vm);
        const QByteArray whole = ReadAll(dialog.state->answer);
        const qint64 size = whole.size();
        QVERIFY(QFile::remove(dialog.state->answer));
        if (samples == 500)
            QVERIFY(size < 16 * 1024);

        // In place, the ordinary user may write the file but add nothing to its folder.
        const QString folder = _work->filePath(u"out"_qs);
        QVERIFY(QDir().mkdir(folder));
        const QString path = QDir(folder).filePath(u"out.csv"_qs);
        QVERIFY(WriteEarlierExport(path));
        const QByteArray& old = EarlierExport;
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
        const auto listOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(folder, listOnly | QFile::WriteOwner); });
        if (inPlace) {
            QVERIFY(QFile::setPermissions(path, all));
            QVERIFY(QFile::setPermissions(folder, listOnly));
            QVERIFY(QFile::setPermissions(_work->path(), listOnly | QFile::WriteOwner));
        }
        dialog.state->answer = path;
        {
            std::optional<OrdinaryUser> user;
            if (inPlace) {
                user.emplace();
                if (!user->active || !MayWrite(path))
                    QSKIP("cannot act as an ordinary user on the temporary folder");
            }
            const FileSizeLimit limit(rlim_t(size / 2));
            QVERIFY(limit.active);
            RunExport(vm);
        }

        QCOMPARE(vm.ExportStatus(), u"导出失败: File too large"_qs);
        if (inPlace) {
            // Written over where it stood, and cut short, which the status must not hide.
            const QByteArray written = ReadAll(path);
            QVERIFY(written != old);
            QVERIFY(!written.isEmpty() && written.size() < size);
            QVERIFY(whole.startsWith(written));
        } else
            QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"out.csv"_qs});
        QCOMPARE(vm.DataPointCount(), samples);
    }

    // The final replace is refused: in a folder open to all with the sticky bit, as /tmp is,
    // another user's file that anyone may write can be written but not replaced. The export
    // fails and the file stays as it was.
    void replaceThatIsRefusedKeepsTheOldFile()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to leave a file of another user behind");
        const QString folder = _work->filePath(u"shared"_qs);
        QVERIFY(QDir().mkdir(folder));
        const QString path = QDir(folder).filePath(u"out.csv"_qs);
        QVERIFY(WriteEarlierExport(path));
        const QByteArray& old = EarlierExport;
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(_work->path()).constData(), 0755), 0);

        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = path;
        dialog.attach(vm);
        {
            const OrdinaryUser user;
            if (!user.active || !MayWrite(path))
                QSKIP("cannot act as an ordinary user on the temporary folder");
            RunExport(vm);
        }

        QCOMPARE(vm.ExportStatus(), u"导出失败: Operation not permitted"_qs);
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"out.csv"_qs});
    }

    void writeThatFailsPartWayKeepsTheOldFile()
    {
        const QString path = _work->filePath(u"keep.csv"_qs);
        QVERIFY(WriteEarlierExport(path));
        const QByteArray& old = EarlierExport;
        ChartWindowViewModel vm;
        for (int i = 0; i < ChartWindowViewModel::MaxDataPoints; ++i)
            vm.AddDataPoint(50, 20);
        Dialog dialog;
        dialog.state->answer = path;
        dialog.attach(vm);

        {
            const FileSizeLimit limit(1000);
            QVERIFY(limit.active);
            RunExport(vm);
        }

        QCOMPARE(vm.ExportStatus(), u"导出失败: File too large"_qs);
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(_work->path()).entryList(QDir::Files), QStringList{u"keep.csv"_qs});
        QCOMPARE(vm.DataPointCount(), 3600);
    }

    void failingDialogFailsTheExport()
    {
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->fail = true;
        dialog.attach(vm);
        RunExport(vm);
        QCOMPARE(vm.ExportStatus(), u"导出失败: 对话框打不开"_qs);
        QVERIFY(QDir(_desktop).entryList(QDir::Files).isEmpty());
    }

    void secondClickWhileTheDialogIsOpenDoesNothing()
    {
        ChartWindowViewModel vm;
        AddSamples(vm);
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"slow.csv"_qs);
        dialog.state->delay = 300ms;
        dialog.attach(vm);
        vm.setExportStatus(u"earlier"_qs);

        Command* command = vm.ExportCsvCommand();
        command->Execute();
        QVERIFY(!command->CanExecute());
        command->Execute();
        QCOMPARE(dialog.state->calls, 1);
        QCOMPARE(vm.ExportStatus(), u"earlier"_qs); // unchanged while the dialog is open
        // A sample that arrives while the dialog is open is written too.
        vm.AddDataPoint(1, 2);
        QTRY_VERIFY_WITH_TIMEOUT(command->CanExecute(), 30000);
        QCOMPARE(dialog.state->calls, 1);
        QCOMPARE(vm.ExportStatus(), u"已导出 5 条数据"_qs);
        QVERIFY(ReadAll(dialog.state->answer).endsWith(",1.0,2.0\n"));
    }

    void viewModelGoneWhileTheDialogIsOpen()
    {
        auto* vm = new ChartWindowViewModel;
        AddSamples(*vm);
        Dialog dialog;
        dialog.state->answer = _work->filePath(u"late.csv"_qs);
        dialog.state->delay = 100ms;
        dialog.attach(*vm);
        vm->ExportCsvCommand()->Execute();
        delete vm;
        QTest::qWait(400);
        QCOMPARE(dialog.state->calls, 1);
        QVERIFY(!QFile::exists(dialog.state->answer));
    }
};

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_CsvExport.moc"

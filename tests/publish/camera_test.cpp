// The real Qt HTTP client against a network camera on the loopback
// interface (fake_camera.py), on its own and inside CaptureSnapshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "board/gui/lazy_http.h"
#include "board/gui/qt_http.h"
#include "board/publish/publish.h"
#include "fakes.h"
#include "page_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A JPEG-shaped picture big enough to arrive in several pieces.
std::string makePicture() {
    std::mt19937 rng(42);
    std::string bytes = "\xFF\xD8\xFF\xE0";
    while (bytes.size() < 300 * 1024) bytes += static_cast<char>(rng() & 0xFF);
    return bytes + "\xFF\xD9";
}

// A port on which nothing listens.
std::uint16_t closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

class FakeCamera {
public:
    // mode: basic, digest, silent, short, trickle, hang-connect (see the script).
    FakeCamera(const std::string& mode, const fs::path& folder, const std::string& password = "vorklem")
        : logFile_(folder / ("camera-" + mode + ".log")) {
        const fs::path picture = folder / "camera-picture.jpg";
        fakes::writeFile(picture, makePicture());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PYTHON3_EXECUTABLE),
                       {QStringLiteral(FAKE_CAMERA_SCRIPT), "--mode", QString::fromStdString(mode), "--password",
                        QString::fromStdString(password), "--picture", QString::fromStdString(picture.string()),
                        "--log", QString::fromStdString(logFile_.string()), "--lifetime", "60"});
        if (!process_.waitForStarted(10000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        port_ = static_cast<std::uint16_t>(process_.readLine().trimmed().toUInt());
    }
    ~FakeCamera() {
        process_.closeWriteChannel();  // the camera leaves when its input ends
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return port_ != 0; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log() const { return fs::exists(logFile_) ? fakes::readFile(logFile_) : std::string(); }

private:
    fs::path logFile_;
    QProcess process_;
    std::uint16_t port_ = 0;
};

// Counts the event loop's turns while a get waits.
class Ticker {
public:
    explicit Ticker(std::function<void()> onTick = {}) {
        QObject::connect(&timer_, &QTimer::timeout, [this, onTick] {
            ++ticks;
            if (onTick) onTick();
        });
        timer_.start(10);
    }
    int ticks = 0;

private:
    QTimer timer_;
};

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ---- the client on its own ---------------------------------------------------

struct ClientCase {
    const char* what;
    const char* mode;  // "down": nothing listens
    const char* password;
    std::chrono::milliseconds connectTimeout, transferTimeout;
    bool ok;
    int status;
    const char* errorHas;
    bool slow;  // the board's events must run while it waits
};
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.what; }

class QtHttp : public ::testing::TestWithParam<ClientCase> {
protected:
    fakes::TempDir dir;
};

TEST_P(QtHttp, GetFromTheCamera) {
    const ClientCase& c = GetParam();
    std::unique_ptr<FakeCamera> camera;
    std::string host = "127.0.0.1:" + std::to_string(closedPort());
    if (std::string(c.mode) != "down") {
        camera = std::make_unique<FakeCamera>(c.mode, dir.path(), c.password);
        ASSERT_TRUE(camera->running());
        host = camera->host();
    }
    board::QtHttpClient client(c.connectTimeout, c.transferTimeout);
    Ticker ticker;
    const board::HttpResult r = client.get(board::cameraAccountUrl(host));

    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("vorklem"), std::string::npos) << r.error;
    if (c.slow) {
        EXPECT_GT(ticker.ticks, 0) << "events stood still during the wait";
    }
    if (!c.ok) {
        EXPECT_TRUE(r.body.empty());
        return;
    }
    EXPECT_EQ(r.body, makePicture());

    // A second picture comes from the camera again, not from a cache.
    const board::HttpResult again = client.get(board::cameraAccountUrl(host));
    EXPECT_TRUE(again.ok) << again.error;
    const std::string log = camera->log();
    const std::string scheme = std::string(" ") + (std::string(c.mode) == "digest" ? "Digest" : "Basic") + " ";
    EXPECT_GE(countOf(log, scheme), 2u) << log;
    EXPECT_EQ(countOf(log, "\n"), countOf(log, " no-cache\n")) << "every request asks past caches\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtHttp,
    ::testing::Values(ClientCase{"Basic", "basic", "vorklem", 5s, 15s, true, 200, "", false},
                      ClientCase{"Digest", "digest", "vorklem", 5s, 15s, true, 200, "", false},
                      ClientCase{"BasicWrongAccount", "basic", "other", 5s, 15s, false, 401, "", false},
                      ClientCase{"DigestWrongAccount", "digest", "other", 5s, 15s, false, 401, "", false},
                      ClientCase{"CameraDown", "down", "vorklem", 5s, 15s, false, 0, "", false},
                      ClientCase{"CutShort", "short", "vorklem", 5s, 15s, false, 200, "", false},
                      // The request is out, so the short connect bound no longer applies.
                      ClientCase{"NeverAnswers", "silent", "vorklem", 300ms, 800ms, false, 0, "0.8 s", true},
                      // Bytes keep coming, so only the bound on the whole stops it.
                      ClientCase{"TricklesForever", "trickle", "vorklem", 5s, 1500ms, false, 200,
                                 "no complete answer within 1.5 s", true},
                      ClientCase{"ConnectionNeverStands", "hang-connect", "vorklem", 300ms, 30s, false, 0,
                                 "no connection within 0.3 s", true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- the client loaded as the board loads it ---------------------------------

TEST(LazyHttp, ModuleLoadedAtTheFirstGetFetchesThePicture) {
    fakes::TempDir dir;
    FakeCamera camera("digest", dir.path());
    ASSERT_TRUE(camera.running());
    board::LazyHttpClient client(HTTP_MODULE_DIR, 5s, 15s);
    for (int i = 0; i < 2; ++i) {
        const board::HttpResult r = client.get(board::cameraAccountUrl(camera.host()));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.body, makePicture());
    }
}

// No module, or a library that is none: the get fails and says so, and a
// module put in place afterwards is taken at the next get.
TEST(LazyHttp, UnusableModuleFailsTheGetAndIsTriedAgain) {
    fakes::TempDir dir;
    FakeCamera camera("basic", dir.path());
    ASSERT_TRUE(camera.running());
    const fs::path folder = dir.path() / "bin";
    fs::create_directories(folder);
    const fs::path installed = folder / fs::path(HTTP_MODULE_FILE).filename();
    board::LazyHttpClient client(folder, 5s, 15s);
    const std::string url = board::cameraAccountUrl(camera.host());

    for (const char* state : {"missing", "no entry"}) {
        if (std::string(state) == "no entry") fs::copy_file(OTHER_LIBRARY_FILE, installed);
        const board::HttpResult r = client.get(url);
        EXPECT_FALSE(r.ok) << state;
        EXPECT_EQ(r.status, 0) << state;
        EXPECT_NE(r.error.find("network module"), std::string::npos) << state << ": " << r.error;
        EXPECT_EQ(r.error.find("vorklem"), std::string::npos) << r.error;
    }
    // (A library once loaded stays loaded, so the module comes in under a
    // name of its own in a fresh folder.)
    board::LazyHttpClient later(dir.path() / "later", 5s, 15s);
    EXPECT_FALSE(later.get(url).ok);
    fs::create_directories(dir.path() / "later");
    fs::copy_file(HTTP_MODULE_FILE, dir.path() / "later" / installed.filename());
    const board::HttpResult r = later.get(url);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, makePicture());
}

// A snapshot key handled while the camera is slow starts a second get
// inside the first; each must end with its own answer.
TEST(QtHttpNested, GetInsideAWaitingGet) {
    fakes::TempDir dir;
    FakeCamera slow("silent", dir.path() / "slow");
    FakeCamera quick("digest", dir.path() / "quick");
    ASSERT_TRUE(slow.running() && quick.running());
    board::QtHttpClient client(5s, 1s);
    board::HttpResult inner;
    bool innerRan = false;
    QTimer::singleShot(100, [&] {
        inner = client.get(board::cameraAccountUrl(quick.host()));
        innerRan = true;
    });
    const board::HttpResult outer = client.get(board::cameraAccountUrl(slow.host()));
    ASSERT_TRUE(innerRan);
    EXPECT_TRUE(inner.ok) << inner.error;
    EXPECT_EQ(inner.body, makePicture());
    EXPECT_FALSE(outer.ok);
    EXPECT_NE(outer.error.find("1 s"), std::string::npos) << outer.error;
}

TEST(QtHttpUrl, RejectsWhatIsNoHttpUrl) {
    board::QtHttpClient client;
    for (const char* url : {"", "ftp://vorklem:vorklem@cam/x", "http://[bad"}) {
        const board::HttpResult r = client.get(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.error.find("vorklem"), std::string::npos) << r.error;
    }
}

// ---- inside the snapshot -----------------------------------------------------

struct SnapshotCase {
    const char* what;
    const char* mode;
    const char* password;
    bool picture;
};
void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.what; }

class CameraSnapshot : public fakes::BoardFixture, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(CameraSnapshot, PictureWhenTheCameraGivesOneAndThePageAlways) {
    const SnapshotCase& c = GetParam();
    std::unique_ptr<FakeCamera> camera;
    std::string host = "127.0.0.1:" + std::to_string(closedPort());
    if (std::string(c.mode) != "down") {
        camera = std::make_unique<FakeCamera>(c.mode, dir.path() / "camera", c.password);
        ASSERT_TRUE(camera->running());
        host = camera->host();
    }
    board::LazyHttpClient client(HTTP_MODULE_DIR, 1s, 1s);  // as the board has it
    httpOverride = &client;
    clock.set(2024, 5, 1, 3, 9 * 3600 + 5 * 60 + 7.0);
    load(host);
    fakes::writeFile(rosterPath(), pagebytes::kWorkedExampleRoster);

    Ticker ticker([&] { top->Read_Timer(); });
    top->CaptureSnapshot();

    const fs::path day = dir.path() / "WebPictures" / "20240501";
    const fs::path picture = day / "20240501_090507.jpg";
    const fs::path page = day / "20240501_090507.html";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_NE(fakes::readFile(page).find("<img src=\"20240501_090507.jpg\">"), std::string::npos);
    if (c.picture) {
        ASSERT_TRUE(fs::exists(picture));
        EXPECT_EQ(fakes::readFile(picture), makePicture());
        EXPECT_TRUE(log.messages.empty());
    } else {
        EXPECT_FALSE(fs::exists(picture));
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(day)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"20240501_090507.html"});
        EXPECT_EQ(log.messages.size(), 1u);
    }
    for (const auto& m : log.messages) EXPECT_EQ(m.find("vorklem"), std::string::npos) << m;
    if (std::string(c.mode) == "silent") {
        EXPECT_GT(ticker.ticks, 0) << "the board froze during the download";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraSnapshot,
                         ::testing::Values(SnapshotCase{"Basic", "basic", "vorklem", true},
                                           SnapshotCase{"Digest", "digest", "vorklem", true},
                                           SnapshotCase{"WrongAccount", "digest", "other", false},
                                           SnapshotCase{"CameraDown", "down", "vorklem", false},
                                           SnapshotCase{"NeverAnswers", "silent", "vorklem", false},
                                           SnapshotCase{"CutShort", "short", "vorklem", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The board window's behaviour without any toolkit: the form-level
// variables, the controls' texts and colours, and the event handlers.
// The window layer renders `screen()` and forwards events here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "board/core/ports.h"
#include "reader/reader.h"
#include "roster/roster.h"

namespace board {

// 0x00BBGGRR, as the board PC's toolkit takes colours.
inline constexpr std::uint32_t kOrange = 33023;  // 0x0080FF
inline constexpr std::uint32_t kBlue = 0xFF0000;
inline constexpr std::uint32_t kBlack = 0;

inline constexpr std::string_view kStateMarker = "\u3006";  // 〆
inline constexpr int kPinX = 450;
inline constexpr int kPinY = 55;
inline constexpr int kRows = 10;
inline constexpr int kStates = 5;
inline constexpr int kTextCount = 105;  // Text(0) is the key sink, 10..104 the cells

inline constexpr std::string_view kWeatherCard1 = "3326B5F6B8B7E1D6";
inline constexpr std::string_view kWeatherCard2 = "5227C5D8D1E0F1C8";

// Cell index of row r (0..9), column c (0..4).
constexpr int cellIndex(int row, int column) { return 10 * (row + 1) + column; }

// Stored times: whole seconds, halves to the even neighbour.
std::int32_t roundHalfEven(double seconds);

// 2026年12月08日(火)09時05分07秒
std::string changeStamp(const plat::LocalTime& t);

enum class Control { Text, Label1, Label2, Label3, Label4, Warning };

// What the window shows. Changed only through Board, which tells the
// observer about real changes only, so the view repaints what changed.
struct Screen {
    std::array<std::string, kTextCount> text{};
    std::array<std::uint32_t, kTextCount> textColor{};
    std::array<std::string, kStates> label1{"在室", "授業", "食事", "校内", "帰宅"};
    std::array<std::uint32_t, kStates> label1Color{};
    std::array<std::string, kRows> label2{};
    std::array<std::uint32_t, kRows> label2Color{};
    std::string label3, label4;
    std::uint32_t label3Color = kBlue, label4Color = kOrange;
    std::string warning;  // a failed roster write, until a later one succeeds
};

class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    virtual void screenChanged(Control control, int index) = 0;
};

struct BoardPorts {
    Clock& clock;
    Cursor& cursor;
    reader::CardRW& reader;
    EventPump& pump;
    Window& window;
    HttpClient& http;
    Desktop& desktop;
    Log& log;
    std::filesystem::path workDir;  // holds state_data.txt, tenkimulti/, WebPictures/
    std::string cameraHost;
};

class Board {
public:
    explicit Board(BoardPorts ports);

    void setObserver(ScreenObserver* observer) { observer_ = observer; }
    const Screen& screen() const { return screen_; }

    // Event handlers.
    void Form_Load();
    void Form_Unload();
    void Form_MouseMove();
    void clock1_Timer();
    void Read_Timer();
    void tmTenki_Timer();
    void Text_KeyPress(std::int16_t& keyAscii);

    // Private routines of the form, public for the tests.
    void Delay(std::int32_t ms);
    void NightlyReset();
    void CaptureSnapshot();
    void WriteStatusPage(const std::string& stamp);
    void RunWeatherShow();

    // Loads the roster again when another program changed it since the
    // board last read or wrote it. Returns whether it did.
    bool syncRosterFromDisk();

    // Form-level variables. IDms and stamps are kept as the file's bytes.
    std::int32_t lastTouchTime = 0;
    std::int16_t selectedRow = 0;
    std::string currentIDm;
    std::array<std::string, kRows> memberIDm{};
    std::array<std::string, kRows> lastChange{};
    std::int16_t rosterFieldCount = 0;
    std::int16_t selectorActive = 0;
    std::int16_t showRunning = 0;
    std::int16_t snapshotHold = 0;
    std::int32_t snapshotHoldTime = 0;
    std::int32_t lastSnapshotKeyTime = 0;
    std::string pictureDateFolder;

    // Control setters; they notify only on a real change.
    void setText(int index, std::string_view text);
    void setTextColor(int index, std::uint32_t color);
    void setLabel1Color(int column, std::uint32_t color);
    void setLabel2(int row, std::string_view caption);
    void setLabel2Color(int row, std::uint32_t color);
    void setLabel3(std::string_view caption);
    void setLabel4(std::string_view caption);
    void setLabel3Color(std::uint32_t color);
    void setLabel4Color(std::uint32_t color);

    BoardPorts& ports() { return ports_; }
    const std::filesystem::path& workDir() const { return ports_.workDir; }
    roster::RosterFile& rosterFile() { return roster_; }

private:
    enum class Rewrite { Swing, Nightly };

    void loadRoster(const std::string& bytes);
    bool rewriteRoster(Rewrite kind);
    std::string composeRoster(Rewrite kind);
    void moveMarkersHome();
    // Shown in the window's unused lower-left corner and said on the log.
    void reportProblem(const std::string& message);
    void clearProblem();
    void notify(Control control, int index);
    double secondsSince(std::int32_t stored);

    BoardPorts ports_;
    roster::RosterFile roster_;
    ScreenObserver* observer_ = nullptr;
    Screen screen_;

    std::array<std::string, kRows> memberName_{};  // the names' file bytes
    // A row whose record is not one line of ten fields goes back to the file
    // as it was read, and no card selects it: see roster::FieldStream.
    std::array<std::string, kRows> rowBytes_{};
    std::array<bool, kRows> rowIsLine_{};
    std::string rosterTail_;   // records beyond the rows, a partial record
    std::string knownRoster_;  // bytes last read from or written to the file
    std::optional<plat::FileStamp> knownStamp_;
    bool rosterLoaded_ = false;  // never overwrite a roster the board could not read
    bool highlighted_ = false;   // something is orange: the expiry has work to do
};

}  // namespace board

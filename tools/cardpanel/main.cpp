// cardpanel: lays and removes simulated FeliCa cards on pcscd's vpcd
// reader ("Virtual PCD 00 00") while the demo board runs.
//
//   cardpanel [--port N] [ROSTER]
//
// Lists the members of ROSTER (default ./state_data.txt, re-read every few
// seconds), the two weather-show cards and one new, unregistered card.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <random>
#include <string>
#include <vector>

#include "roster/roster.h"
#include "vpcd_card.h"

namespace {

struct Entry {
    QString label;
    std::string idm;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> rosterEntries(const roster::RosterFile& file) {
    std::vector<Entry> entries;
    auto bytes = file.read();
    if (!bytes) return entries;
    auto stream = roster::parseFields(*bytes, roster::kStartupFieldLimit);
    const std::size_t records = stream.count() / roster::kFieldsPerRecord;
    for (std::size_t r = 0; r < records; ++r) {
        const std::string& idm = stream.at(r * roster::kFieldsPerRecord + roster::kIdm);
        if (!vpcd::parseIdm(idm)) continue;  // no card registered on this line
        const auto name = roster::toDisplay(stream.at(r * roster::kFieldsPerRecord + roster::kName));
        entries.push_back({QString::fromStdString(name), idm});
    }
    return entries;
}

std::string randomIdm() {
    std::random_device seed;
    vpcd::Idm idm;
    for (auto& b : idm) b = static_cast<std::uint8_t>(seed());
    idm[0] = 0x01;  // as the manufacturer code of a real IDm
    return vpcd::formatIdm(idm);
}

class CardPanel : public QWidget {
public:
    CardPanel(std::uint16_t port, QString rosterPath)
        : card_(port), roster_(rosterPath.toStdString()), newCard_(randomIdm()) {
        setWindowTitle("Card panel");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString("Cards for the reader \"Virtual PCD 00 %1\" (%2):")
                                         .arg(port == vpcd::kSecondReaderPort ? "01" : "00", rosterPath)));
        layout->addWidget(list_ = new QListWidget);
        auto* buttons = new QHBoxLayout;
        auto* lay = new QPushButton("Lay card");
        auto* remove = new QPushButton("Remove card");
        buttons->addWidget(lay);
        buttons->addWidget(remove);
        layout->addLayout(buttons);
        layout->addWidget(status_ = new QLabel);
        resize(420, 380);

        connect(lay, &QPushButton::clicked, this, [this] { laySelected(); });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { laySelected(); });
        connect(remove, &QPushButton::clicked, this, [this] {
            card_.remove();
            showStatus();
        });
        // New registrations show up without restarting the panel.
        auto* reread = new QTimer(this);
        connect(reread, &QTimer::timeout, this, [this] { refreshList(); });
        reread->start(3000);
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { showStatus(); });
        poll->start(250);
        refreshList();
        showStatus();
    }

private:
    void refreshList() {
        std::vector<Entry> entries = rosterEntries(roster_);
        for (const auto& e : entries)
            if (e.idm == newCard_) newCard_ = randomIdm();  // it got registered
        entries.push_back({"Weather show card 1", "3326B5F6B8B7E1D6"});
        entries.push_back({"Weather show card 2", "5227C5D8D1E0F1C8"});
        entries.push_back({"A new card (not registered)", newCard_});
        if (entries == entries_) return;

        const std::string selected = list_->currentRow() >= 0 && list_->currentRow() < int(entries_.size())
                                         ? entries_[list_->currentRow()].idm
                                         : std::string();
        entries_ = std::move(entries);
        list_->clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            list_->addItem(entries_[i].label + "    " + QString::fromStdString(entries_[i].idm));
            if (entries_[i].idm == selected) list_->setCurrentRow(int(i));
        }
    }

    void laySelected() {
        const int row = list_->currentRow();
        if (row < 0 || row >= int(entries_.size())) return;
        card_.lay(*vpcd::parseIdm(entries_[row].idm));
        laidLabel_ = entries_[row].label;
        showStatus();
    }

    void showStatus() {
        const auto s = card_.status();
        QString text;
        if (!s.laid)
            text = "No card on the reader.";
        else if (!s.connected)
            text = "Laid " + laidLabel_ + ", waiting for pcscd (is it running?)";
        else if (!s.seen)
            text = "Laid " + laidLabel_ + ", the reader is taking it...";
        else
            text = "On the reader: " + laidLabel_ + " (" + QString::fromStdString(vpcd::formatIdm(s.idm)) + ")";
        status_->setText(text);
    }

    vpcd::VirtualCard card_;
    roster::RosterFile roster_;
    std::string newCard_;
    std::vector<Entry> entries_;
    QString laidLabel_;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::uint16_t port = vpcd::kFirstReaderPort;
    QString rosterPath = "state_data.txt";
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            port = static_cast<std::uint16_t>(args[++i].toUInt());
        } else if (!args[i].startsWith("-")) {
            rosterPath = args[i];
        } else {
            std::fprintf(stderr, "usage: cardpanel [--port N] [ROSTER]\n");
            return 2;
        }
    }
    CardPanel panel(port, rosterPath);
    panel.show();
    return app.exec();
}

/*
 * Checks how phones get access to the window's data, first through the dialog that manages it and
 * then through the window's real server. The dialog test puts FakeServing behind the FieldServing
 * interface, so no port is opened while it stores an address, starts serving, pairs a phone and
 * revokes it. Another test opens the dialog from the app bar. The last one starts
 * WindowFieldServing on the local machine and talks to it over HTTP with ask(), using the token
 * and csrf value that a redeemed pairing hands out.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "commands/field_devices.h"
#include "ui/frame/field_access_dialog.h"
#include "ui/frame/field_serving.h"
#include "ui_support.h"

namespace {

// Serving as the window would, without a network: a start on the port "in use" fails.
class FakeServing : public FieldServing {
public:
    bool serving() const override { return m_on; }
    QString start(const QString& listen) override
    {
        if (listen.endsWith(":80"))
            return "port 80 is in use";
        m_on = true;
        m_address = "http://" + listen;
        return {};
    }
    void stop() override { m_on = false; }
    // m_address keeps its value after stop(), so the address is given out only while serving is
    // on.
    QString address() const override { return m_on ? m_address : QString(); }

private:
    bool m_on = false;
    QString m_address;
};

// Finds a child by type and object name; a missing one is reported under its name.
template <class W> W* child(QWidget& parent, const char* name)
{
    W* found = parent.findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// The steps build on each other: the pairing link starts with the public address stored at the
// beginning, and the phone revoked at the end is the one paired from that link. The dialog's
// methods are called directly, so it is never run as a modal window here.
TEST(FieldAccessDialog, PairsServesSavesTheAddressAndRevokesOnlyWhenAsked)
{
    AppFixture f;
    FakeServing serving;
    FieldAccessDialog dialog(f.app->context(), &serving);
    const AppLocalizations& t = f.app->localizations();
    DBManager& db = f.dir.db();

    // The address: refused where it is none, stored where it is one.
    auto* address = child<QLineEdit>(dialog, "fieldPublicAddress");
    address->setText("quor.plant.example/field");
    dialog.saveAddress();
    EXPECT_EQ(FieldDevices::publicUrl(db), "");
    EXPECT_EQ(address->accessibleDescription(), t.phoneAddressRefused().arg("quor.plant.example/field"));
    address->setText("http://10.0.0.5:8765/");
    dialog.saveAddress();
    // The trailing slash is dropped both in the database and in the field, so "/pair/" can follow
    // the address without a double slash.
    EXPECT_EQ(FieldDevices::publicUrl(db), "http://10.0.0.5:8765");
    EXPECT_EQ(address->text(), "http://10.0.0.5:8765");

    // Serving: a failure says why and leaves it off.
    auto* listen = child<QLineEdit>(dialog, "fieldListen");
    listen->setText("0.0.0.0:80");
    dialog.toggleServing();
    EXPECT_FALSE(serving.serving());
    EXPECT_EQ(child<QLabel>(dialog, "servingStatus")->text(), t.phoneServeFailed().arg("port 80 is in use"));
    listen->setText("0.0.0.0:8765");
    dialog.toggleServing();
    EXPECT_TRUE(serving.serving());
    EXPECT_EQ(child<QPushButton>(dialog, "toggleServing")->text(), t.phoneStopServing());
    // The listen address cannot be edited while the server is running on it.
    EXPECT_FALSE(listen->isEnabled());

    // Pairing: a name is needed; the link goes to the public address and pairs one phone.
    auto* name = child<QLineEdit>(dialog, "fieldDeviceName");
    dialog.pair();
    EXPECT_EQ(name->accessibleDescription(), t.phonePairNameEmpty());
    name->setText("Crew 1");
    // Index 1 of the role list is the "view" role, which the redeemed device has to carry further
    // down.
    child<QComboBox>(dialog, "fieldRole")->setCurrentIndex(1);
    dialog.pair();
    const QString link = child<QLabel>(dialog, "pairingLink")->text();
    ASSERT_TRUE(link.startsWith("http://10.0.0.5:8765/pair/")) << link.toStdString();
    EXPECT_FALSE(child<QLabel>(dialog, "pairingCode")->pixmap().isNull());
    // The code is the last part of the link's path: ".../pair/abc" gives "abc". Redeeming it here
    // plays the phone's side, which yields the token needed for the revoke checks.
    const auto paired
        = FieldDevices::redeemPairing(db, link.section('/', -1).toStdString(), QDateTime::currentSecsSinceEpoch());
    ASSERT_EQ(paired.refusal, FieldDevices::Refusal::None);
    EXPECT_EQ(paired.device.role, "view");

    // Revoking asks first, and Cancel, the default, keeps the phone.
    f.dialogs.buttonAnswers = { t.cancel(), t.phoneRevoke() };
    // The two answers are used up in order: this call gets Cancel and the next one the revoke
    // button.
    dialog.revoke("Crew 1");
    // Asking for the device by its token shows whether the phone still has access, which the
    // dialog's list alone would not prove.
    EXPECT_TRUE(FieldDevices::deviceOfToken(db, paired.token, QDateTime::currentSecsSinceEpoch()));
    dialog.revoke("Crew 1");
    EXPECT_FALSE(FieldDevices::deviceOfToken(db, paired.token, QDateTime::currentSecsSinceEpoch()));
    // Cancel was the default both times, also for the prompt that was answered with revoke.
    EXPECT_EQ(f.dialogs.defaultButtons, (QStringList { t.cancel(), t.cancel() }));
    // Crew 1 was the only phone, so the note for an empty list appears.
    EXPECT_NE(dialog.findChild<QLabel*>("noPairedDevices"), nullptr);
}

// The button has to be renamed on each language switch, since the same button object is checked
// throughout.
TEST(FieldAccessDialog, TheAppBarOpensItNamedInEachLanguage)
{
    AppFixture f;
    auto* button = f.app->findChild<QToolButton*>("fieldAccessButton");
    ASSERT_NE(button, nullptr);
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        f.pickLanguage(lang);
        EXPECT_EQ(button->accessibleName(), f.app->localizations().phoneAccess()) << lang.toStdString();
    }
    // click() has to return before the dialog can be looked up, so this relies on the dialog
    // opening without blocking. The loop ended on zh_CH, so the title is compared in that
    // language.
    button->click();
    QTest::qWait(50);
    auto* dialog = f.app->findChild<FieldAccessDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), f.app->localizations().phoneAccess());
    dialog->close();
}

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "fixtures.h"
#include "ui/frame/window_field_serving.h"

namespace {

// The status stays 0 when no HTTP answer came back, for example after a refused connection,
// because the missing attribute converts to 0.
struct Answer {
    int status = 0;
    QByteArray body;
};

// A request to the window's own server, answered while the window's event loop runs.
Answer ask(const QString& url, const QByteArray& token, const QByteArray& csrf = {}, const QByteArray& post = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = nullptr;
    // A null body means GET, and that is what leaving out `post` gives. An empty body that is not
    // null would still be sent as a POST.
    if (post.isNull()) {
        reply = network.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Quor-Csrf", csrf);
        reply = network.post(request, post);
    }
    // Requests run asynchronously, so a local loop waits for the finished signal. There is no time
    // limit of its own here.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Status and body are taken out before the reply is released; the Answer holds copies and
    // outlives the network objects.
    Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    reply->deleteLater();
    return answer;
}

} // namespace

// The window serves the page over its own state holders: a repair a phone records is in the
// window's lists at once, and the page reads what the window holds.
TEST(FieldAccessDialog, TheWindowServesThePageOverItsOwnLists)
{
    AppFixture f;
    f.states->projectState.createProject(makeProject("P1", "Hall 3"));
    f.states->leakState.createLeakNoNotify(makeLeak("L1", "P1"));
    f.states->leakState.notify();
    WindowFieldServing serving(*f.states);
    // Port 0 lets the system pick a free port, so test runs do not collide. The real port is known
    // only from address(), which is why the base address is read afterwards.
    ASSERT_EQ(serving.start("127.0.0.1:0"), "");
    const QString base = serving.address();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();
    EXPECT_EQ(serving.start("127.0.0.1:0"), "") << "a second start keeps the first";

    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Creating and redeeming the pairing share one `now`, so no time passes between the two.
    const auto phone = FieldDevices::redeemPairing(
        f.dir.db(), FieldDevices::createPairing(f.dir.db(), "Crew", "repair", now).code, now);
    const Answer leak = ask(base + "/api/projects/P1/leaks/L1", QByteArray::fromStdString(phone.token));
    ASSERT_EQ(leak.status, 200) << leak.body.toStdString();
    const Json read = Json::parse(leak.body.toStdString());
    EXPECT_EQ(read["tag"], "T-L1");

    // The change sends back the `state` value from the read above, so the GET has to come first.
    const Json change = { { "status", "repaired" }, { "note", "new seal" }, { "repairCost", "" },
        { "state", read["state"] }, { "clientId", "w1" } };
    const Answer saved = ask(base + "/api/projects/P1/leaks/L1/repair", QByteArray::fromStdString(phone.token),
        QByteArray::fromStdString(phone.csrf), QByteArray::fromStdString(change.dump()));
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The window's own repair state is asked, with no reload in between.
    EXPECT_EQ(f.states->repairState.statusOf("L1"), RepairStatus::Repaired);

    serving.stop();
    EXPECT_FALSE(serving.serving());
    EXPECT_EQ(serving.address(), "");
    // "http" is not a port number, so a reason comes back. This has to follow stop(), because a
    // start while serving returns an empty string.
    EXPECT_NE(serving.start("127.0.0.1:http"), "");
}

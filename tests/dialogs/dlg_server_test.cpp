#include "dialogs/dlg_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/dlg_set.h"
#include "settings/settings_store.h"
#include "support/qt/fake_frame.h"
#include "support/qt/find_widget.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tidewell {
namespace {

using test::findWidget;

class DlgServerTest : public ::testing::Test {
 protected:
  DlgServerTest() {
    posting.setFixedSize(200, 100);
    frame.posting = &posting;
    frame.show();
  }

  // Opens the settings panel, then this panel through its button.
  DlgServer& open() {
    settings = std::make_unique<DlgSet>(DialogServices{frame, store, prompt});
    frame.switchPanel(settings.get());
    QTest::mouseClick(findWidget<QPushButton>(*settings, "serverButton"), Qt::LeftButton);
    panel = settings->serverDialog();
    EXPECT_EQ(frame.shown(), panel);
    panel->setFileChooser([](QWidget*, const QString&) { return QStringLiteral("/etc/ssl/private-ca.pem"); });
    return *panel;
  }

  QLineEdit& edit(const char* name) const { return *findWidget<QLineEdit>(*panel, name); }
  QCheckBox& check(const char* name) const { return *findWidget<QCheckBox>(*panel, name); }
  QComboBox& combo(const char* name) const { return *findWidget<QComboBox>(*panel, name); }
  void click(const char* name) const { QTest::mouseClick(findWidget<QPushButton>(*panel, name), Qt::LeftButton); }
  [[nodiscard]] std::string stored(std::string_view key) const { return store.read(key, "<absent>", kLongLimit); }

  test::TempDir dir;
  SettingsStore store{dir.file("Tidewell.INI")};
  ScriptedPrompt prompt;
  QWidget posting;
  test::FakeFrame frame;
  std::unique_ptr<DlgSet> settings;
  DlgServer* panel = nullptr;
};

TEST_F(DlgServerTest, LoadsTheKeysOkWritesThemAndCancelLeavesThem) {
  ASSERT_TRUE(store.write("Encryption", "starttls"));
  ASSERT_TRUE(store.write("LineLength", "200"));
  open();
  EXPECT_EQ(edit("portEdit").text(), "0");
  EXPECT_EQ(combo("encryptionCombo").currentText(), "STARTTLS");
  EXPECT_TRUE(check("verifyCheck").isChecked());
  EXPECT_EQ(combo("encodingCombo").currentText(), "uuencode");
  EXPECT_EQ(edit("lineLengthEdit").text(), "200");
  EXPECT_EQ(edit("messageIdDomainEdit").text(), "tidewell.invalid");
  EXPECT_FALSE(check("fastPostingCheck").isChecked());

  edit("portEdit").setText("8563");
  combo("encryptionCombo").setCurrentText("TLS");
  check("verifyCheck").click();
  click("caFileButton");
  edit("pinEdit").setText(" " + QString(32, 'a') + ":" + QString(32, 'B'));
  check("fastPostingCheck").click();
  combo("encodingCombo").setCurrentText("yEnc");
  check("messageIdsCheck").click();
  check("nzbCheck").click();
  check("jsonReportCheck").click();
  edit("connectionsEdit").setText("4");
  check("resumeCheck").click();
  check("checkPostedCheck").click();
  edit("verifyHostEdit").setText("news.example.invalid");
  combo("verifyEncryptionCombo").setCurrentText("STARTTLS");
  edit("verifyUsernameEdit").setText("reader");
  edit("verifyPasswordEdit").setText("secret");
  edit("verifyDelayEdit").setText("600");
  click("okButton");

  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_EQ(frame.shown(), settings.get());
  const std::pair<const char*, std::string> written[] = {
      {"Port", "8563"},
      {"Encryption", "TLS"},
      {"TLSVerify", "FALSE"},
      {"TLSCAFile", "/etc/ssl/private-ca.pem"},
      {"TLSPin", std::string(32, 'a') + ":" + std::string(32, 'B')},
      {"FastPosting", "TRUE"},
      {"Encoding", "yEnc"},
      {"LineLength", "200"},
      {"MessageIDs", "TRUE"},
      {"MessageIDDomain", "tidewell.invalid"},
      {"NZB", "TRUE"},
      {"JsonReport", "TRUE"},
      {"Connections", "4"},
      {"Resume", "TRUE"},
      {"Verify", "TRUE"},
      {"VerifyHost", "news.example.invalid"},
      {"VerifyPort", "0"},
      {"VerifyEncryption", "STARTTLS"},
      {"VerifyUsername", "reader"},
      {"VerifyPassword", "secret"},
      {"VerifyDelay", "600"},
  };
  for (const auto& [key, value] : written) {
    EXPECT_EQ(stored(key), value) << key;
  }

  const std::string before = dir.read("Tidewell.INI");
  open();
  EXPECT_EQ(combo("encodingCombo").currentText(), "yEnc");
  EXPECT_FALSE(check("verifyCheck").isChecked());
  edit("portEdit").setText("119");
  check("nzbCheck").click();
  QTest::keyClick(&edit("portEdit"), Qt::Key_Escape);
  EXPECT_EQ(frame.shown(), settings.get());
  open();
  edit("lineLengthEdit").setText("64");
  click("cancelButton");
  EXPECT_EQ(frame.shown(), settings.get());
  EXPECT_EQ(dir.read("Tidewell.INI"), before);
}

// The proxy's password is never shown; Ok keeps it until it is typed anew.
TEST_F(DlgServerTest, TheProxyPasswordIsMaskedAndKept) {
  ASSERT_TRUE(store.write("Proxy", "socks5://me:hush@proxy.example:1080"));
  open();
  EXPECT_EQ(edit("proxyEdit").text(), "socks5://me:********@proxy.example:1080");
  edit("proxyEdit").setText("socks5://me:********@other.example:1081");
  click("okButton");
  EXPECT_EQ(stored("Proxy"), "socks5://me:hush@other.example:1081");
  open();
  edit("proxyEdit").setText("socks5://me:new@other.example:1081");
  click("okButton");
  EXPECT_EQ(stored("Proxy"), "socks5://me:new@other.example:1081");
}

// The warning beside the check box shows while certificates go unchecked
// without a pin, from the stored values and as the fields change.
TEST_F(DlgServerTest, WarnsWhileTheCertificateGoesUnchecked) {
  ASSERT_TRUE(store.write("TLSVerify", "FALSE"));
  ASSERT_TRUE(store.write("Encryption", "TLS"));
  open();
  const auto warned = [&] { return !findWidget<QLabel>(*panel, "uncheckedTlsWarning")->isHidden(); };
  EXPECT_TRUE(warned());
  edit("pinEdit").setText(QString(64, 'a'));
  EXPECT_FALSE(warned());
  edit("pinEdit").setText(" ");
  EXPECT_TRUE(warned());
  check("verifyCheck").click();
  EXPECT_FALSE(warned());
  check("verifyCheck").click();
  EXPECT_TRUE(warned());
  combo("encryptionCombo").setCurrentText("None");  // a plain connection has no certificate
  EXPECT_FALSE(warned());
}

// Greyed while they cannot matter, and back as soon as they can.
TEST_F(DlgServerTest, FieldsThatCannotMatterAreGreyed) {
  open();
  const auto enabled = [&](const char* name) { return findWidget<QWidget>(*panel, name)->isEnabled(); };
  EXPECT_FALSE(enabled("pinEdit"));
  EXPECT_FALSE(enabled("connectionsEdit"));
  EXPECT_FALSE(enabled("verifyHostEdit"));
  EXPECT_FALSE(enabled("obfuscateCheck"));
  combo("encodingCombo").setCurrentText("yEnc");
  combo("encryptionCombo").setCurrentText("STARTTLS");
  check("fastPostingCheck").click();
  check("checkPostedCheck").click();
  for (const char* name : {"verifyCheck", "caFileButton", "pinEdit", "connectionsEdit", "verifyHostEdit",
                           "verifyEncryptionCombo", "verifyDelayEdit", "obfuscateCheck"}) {
    EXPECT_TRUE(enabled(name)) << name;
  }
}

// One refusal per rule; nothing is written, not even the fields checked
// before the refused one, and the panel stays with the refused field focused.
TEST_F(DlgServerTest, EachRuleRefusesWithItsMessageAndWritesNothing) {
  struct Case {
    const char* key;  // written to the file first, so the panel loads it
    const char* value;
    const char* field;
    const char* messageStart;
  };
  const Case cases[] = {
      {"Port", "65536", "portEdit", "The news server PORT must be a number from 1 to 65535"},
      {"Encryption", "SSL", "encryptionCombo", "The ENCRYPTION must be None, TLS or STARTTLS."},
      {"TLSPin", "00:11", "pinEdit", "The certificate PIN must be empty or"},
      {"Encoding", "base64", "encodingCombo", "The ENCODING must be uuencode or yEnc."},
      {"LineLength", "31", "lineLengthEdit", "The yEnc LINE LENGTH must be a number from 32 to 997."},
      {"MessageIDDomain", "example..invalid", "messageIdDomainEdit", "The Message-ID DOMAIN must be"},
      {"Connections", "51", "connectionsEdit", "The number of CONNECTIONS must be from 1 to 50."},
      {"VerifyEncryption", "SSL", "verifyEncryptionCombo", "The VERIFY ENCRYPTION must be None, TLS or STARTTLS."},
      {"VerifyDelay", "-1", "verifyDelayEdit", "The VERIFY DELAY must be a number of seconds"},
      {"VerifyHost", "[::1", "verifyHostEdit", "The VERIFY HOST \"[::1\" has no closing bracket."},
      {"MaxRate", "2 MB", "maxRateEdit", "The MAX RATE must be a number of KiB/s"},
      {"MaxRateSchedule", "23:00-08:00=1 07:00-09:00=2", "maxRateScheduleEdit",
       "The MAX RATE SCHEDULE period \"07:00-09:00=2\" overlaps an earlier period."},
      {"Proxy", "socks4://proxy.example:1080", "proxyEdit", "The PROXY must begin with socks5://"},
      {"Obfuscate", "TRUE", "obfuscateCheck", "Obfuscate=TRUE needs Encoding=yEnc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    dir.write("Tidewell.INI", std::string("[Settings]\r\n") + c.key + "=" + c.value + "\r\n");
    prompt.asked.clear();
    open();
    edit("portEdit").setText(std::string_view(c.key) == "Port" ? c.value : "563");  // a valid change before it
    click("okButton");
    ASSERT_EQ(prompt.asked.size(), 1U);
    EXPECT_EQ(prompt.asked[0].text.rfind(c.messageStart, 0), 0U) << prompt.asked[0].text;
    EXPECT_EQ(prompt.asked[0].caption, "Settings Problem");
    EXPECT_EQ(frame.shown(), panel);
    EXPECT_EQ(panel->focusWidget(), findWidget<QWidget>(*panel, c.field));
    EXPECT_EQ(dir.read("Tidewell.INI"), std::string("[Settings]\r\n") + c.key + "=" + c.value + "\r\n");
  }
}

// Backups by keyboard: Ctrl+Page Up from Port turns to the last page, the
// selector picks Server 3, typed values outlive a look at Server 2, Enter
// writes [Server3] alone (an untouched backup adds nothing to the file).
TEST_F(DlgServerTest, ABackupServerIsTypedByKeyboardAndWrittenToItsSection) {
  open();
  QApplication::setActiveWindow(&frame);
  const auto focused = [] { return QApplication::focusWidget()->objectName().toStdString(); };
  const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(code), modifiers);
  };
  edit("portEdit").setFocus();
  key(Qt::Key_PageUp, Qt::ControlModifier);
  ASSERT_EQ(focused(), "backupCombo");
  key(Qt::Key_Down);
  EXPECT_EQ(combo("backupCombo").currentText(), "Server 3");
  key(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "news.backup.example");
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "backupPortEdit");
  QTest::keyClicks(QApplication::focusWidget(), "63");      // after the 0 shown
  EXPECT_FALSE(edit("backupPinEdit").isEnabled());          // no encryption
  EXPECT_FALSE(edit("backupConnectionsEdit").isEnabled());  // no fast posting
  combo("backupEncryptionCombo").setCurrentText("TLS");
  check("backupVerifyCheck").click();
  EXPECT_FALSE(findWidget<QLabel>(*panel, "backupUncheckedTlsWarning")->isHidden());
  combo("backupCombo").setFocus();
  key(Qt::Key_Up);
  EXPECT_EQ(edit("backupHostEdit").text(), "");
  key(Qt::Key_Down);
  EXPECT_EQ(edit("backupHostEdit").text(), "news.backup.example");
  key(Qt::Key_Return);

  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_EQ(frame.shown(), settings.get());
  const std::string file = dir.read("Tidewell.INI");
  EXPECT_NE(file.find("[Server3]\nHost=news.backup.example\nPort=63\nEncryption=TLS\nTLSVerify=FALSE\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("[Server2]"), std::string::npos) << file;
  open();
  combo("backupCombo").setCurrentIndex(1);
  EXPECT_EQ(edit("backupHostEdit").text(), "news.backup.example");
}

// A backup is held to the main server's rules: the refusal names the backup,
// brings it up with the field focused, and nothing is written.
TEST_F(DlgServerTest, ABackupsValueIsRefusedAsTheMainServersIs) {
  struct Case {
    const char* key;
    const char* value;
    const char* field;
    const char* message;
  } const cases[] = {
      {"Port", "65536", "backupPortEdit", "Backup server 7: The news server PORT must be a number from 1 to 65535"},
      {"Host", "[::1", "backupHostEdit", "Backup server 7: The HOST \"[::1\" has no closing bracket."},
      {"Encryption", "SSL", "backupEncryptionCombo", "Backup server 7: The ENCRYPTION must be None, TLS or STARTTLS."},
      {"TLSPin", "00:11", "backupPinEdit", "Backup server 7: The certificate PIN must be empty or"},
      {"Connections", "0", "backupConnectionsEdit", "Backup server 7: The number of CONNECTIONS must be from 1 to 50."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string file = std::string("[Settings]\r\nPort=119\r\n[Server7]\r\n") + c.key + "=" + c.value + "\r\n";
    dir.write("Tidewell.INI", file);
    prompt.asked.clear();
    open();
    edit("portEdit").setText("563");
    click("okButton");
    ASSERT_EQ(prompt.asked.size(), 1U);
    EXPECT_EQ(prompt.asked[0].text.rfind(c.message, 0), 0U) << prompt.asked[0].text;
    EXPECT_EQ(combo("backupCombo").currentText(), "Server 7");
    EXPECT_EQ(panel->focusWidget(), findWidget<QWidget>(*panel, c.field));
    EXPECT_EQ(dir.read("Tidewell.INI"), file);
  }
}

}  // namespace
}  // namespace tidewell

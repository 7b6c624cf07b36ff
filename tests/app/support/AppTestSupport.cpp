// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTimer>

#include "DialogBuilder.h"
#include "LogListBox.h"

// The message hook records each text and calls m_whileShown while the prompt counts as shown. It
// then returns the queued answers first in, first out. Once the queue is empty it answers Yes to
// the yes/no kinds, Cancel to RetryCancel and Ok otherwise. The folder hook records each title and
// returns m_strChosenFolder.
PromptAnswerer::PromptAnswerer()
    : m_hooks(
          [this](QWidget*, const QString& strText, MessageButtons buttons, QMessageBox::Icon) {
              m_messages << strText;
              if (m_whileShown) {
                  m_whileShown(strText);
              }
              if (!m_answers.empty()) {
                  const QMessageBox::StandardButton answer = m_answers.front();
                  m_answers.pop_front();
                  return answer;
              }
              switch (buttons) {
                  case MessageButtons::YesNo:
                  case MessageButtons::YesNoDefaultNo:
                  case MessageButtons::KeepMineTakeTheirs:
                      return QMessageBox::Yes;
                  // With an empty queue, RetryCancel gets Cancel, so a retry prompt in the code
                  // under test ends instead of looping.
                  case MessageButtons::RetryCancel:
                      return QMessageBox::Cancel;
                  case MessageButtons::Ok:
                      break;
              }
              return QMessageBox::Ok;
          },
          [this](QWidget*, const QString& strTitle) {
              m_folderTitles << strTitle;
              return m_strChosenFolder;
          }) {}

void ShowActive(QWidget& window) {
    window.show();
    // The wait result is dropped: a window that is not active within 1000 ms does not fail the
    // test here.
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window, 1000);
}

void GiveFocus(QWidget& control) {
    control.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

void ClickControl(QWidget& dialog, int nId) {
    auto* pButton = Control<QAbstractButton>(dialog, nId);
    // ASSERT_NE in a void helper only returns from this helper on failure; the calling test goes
    // on.
    ASSERT_NE(pButton, nullptr) << "no button " << nId;
    pButton->click();
}

void TypeInto(QWidget& edit, const QString& strText) {
    // End comes first, so the text is appended after what the edit already holds rather than typed
    // at the cursor.
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClicks(&edit, strText);
}

QStringList LogLines(const CLogListBox& log) {
    QStringList lines;
    for (int i = 0; i < log.GetCount(); ++i) {
        lines << log.GetText(i);
    }
    return lines;
}

void WhenEventLoopRuns(std::function<void()> action) {
    // A zero-delay single shot runs the action on the next pass of the event loop, such as one
    // started by a modal dialog's exec.
    QTimer::singleShot(0, qApp, std::move(action));
}

DesktopUrlCatcher::DesktopUrlCatcher() {
    // Every file URL opened through QDesktopServices reaches this object's Open slot until the
    // destructor removes the handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
}

DesktopUrlCatcher::~DesktopUrlCatcher() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {

// The installed hooks live in function-local statics made on first use; an empty std::function
// means none is installed, and the real dialog is shown.
MessageBoxHook& MessageBoxOverride() {
    static MessageBoxHook hook;
    return hook;
}

FolderChooserHook& FolderChooserOverride() {
    static FolderChooserHook hook;
    return hook;
}

// YesNo, YesNoDefaultNo and KeepMineTakeTheirs all get Yes and No; they differ only in the default
// and escape buttons that ShowMessageBox sets. Ok breaks out to the final return.
QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoDefaultNo:
        case MessageButtons::KeepMineTakeTheirs:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        case MessageButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* pOwner, const QString& strText,
                                           MessageButtons buttons, QMessageBox::Icon icon) {
    // An installed hook answers in place of the box, with the same arguments, and no window opens.
    if (MessageBoxOverride()) {
        return MessageBoxOverride()(pOwner, strText, buttons, icon);
    }
    QMessageBox box(icon, QStringLiteral("Folvex"), strText, ButtonsOf(buttons), pOwner);
    if (buttons == MessageButtons::YesNoDefaultNo) {
        box.setDefaultButton(QMessageBox::No);
    }
    if (buttons == MessageButtons::KeepMineTakeTheirs) {
        // Texts of their own, without the yes and no icons.
        for (const auto& [button, strText] :
             {std::pair{QMessageBox::Yes, QStringLiteral("Keep mine")},
              std::pair{QMessageBox::No, QStringLiteral("Take the file's")}}) {
            box.button(button)->setText(strText);
            box.button(button)->setIcon(QIcon());
        }
        // Closing the box keeps what the window shows; the other list is kept aside either way.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Yes);
    }
    // For a box of standard buttons exec returns the clicked button's StandardButton value, so the
    // cast gives back that button.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowErrorSummary(QWidget* pOwner) {
    ShowMessageBox(pOwner, QStringLiteral("There where errors!\nCheck Logwindow"),
                   MessageButtons::Ok, QMessageBox::Warning);
}

// Any answer but Retry, a hook's included, counts as Cancel.
bool AskRetry(QWidget* pOwner, const QString& strText) {
    return ShowMessageBox(pOwner, strText, MessageButtons::RetryCancel, QMessageBox::Critical) ==
           QMessageBox::Retry;
}

QString ChooseFolder(QWidget* pOwner, const QString& strTitle) {
    // An installed hook supplies the path, or an empty text for a cancel, and no chooser opens.
    if (FolderChooserOverride()) {
        return FolderChooserOverride()(pOwner, strTitle);
    }
    // The chooser opens at the top of the user's own folders.
    return QFileDialog::getExistingDirectory(pOwner, strTitle, QDir::homePath());
}

// The previous hooks are moved into members before the new ones take their place, so scopes nest;
// with the default folderChooser the real chooser runs inside this scope even if an outer scope
// hooked it.
ScopedPromptHooks::ScopedPromptHooks(MessageBoxHook messageBox, FolderChooserHook folderChooser)
    : m_previousMessageBox(std::move(MessageBoxOverride())),
      m_previousFolderChooser(std::move(FolderChooserOverride())) {
    MessageBoxOverride() = std::move(messageBox);
    FolderChooserOverride() = std::move(folderChooser);
}

// Puts back the pair installed when this object was made; nested scopes must end in reverse order
// for the outermost state to return.
ScopedPromptHooks::~ScopedPromptHooks() {
    MessageBoxOverride() = std::move(m_previousMessageBox);
    FolderChooserOverride() = std::move(m_previousFolderChooser);
}

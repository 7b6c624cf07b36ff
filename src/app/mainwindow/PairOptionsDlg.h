// SPDX-License-Identifier: GPL-3.0-or-later
// A pair's options beyond the main window's fields: mirror, which removes from the
// destination what the source no longer has, and verify, which reads every copy back after
// the run. Mirror cannot go with "Both ways": its box is then off and says why.
#pragma once

#include <QDialog>

class CSyncPair;
class QCheckBox;

// Why a both-ways pair cannot be a mirror.
inline constexpr const char* kMirrorWithBothWaysText =
    "Mirror cannot be combined with Both ways: removing in both directions needs a record of "
    "the last common state.";

class CPairOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the pair's options; the pair itself is left alone.
    explicit CPairOptionsDlg(const CSyncPair& pair, QWidget* pParent = nullptr);

    int DoModal() { return exec(); }
    // Whether the pair is to be a mirror, as the window shows it (never with "Both ways").
    bool Mirror() const;
    // Whether the pair's runs are to read their copies back.
    bool Verify() const;

private:
    QCheckBox* m_chkMirror = nullptr;
    QCheckBox* m_chkVerify = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PairOptionsDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "DialogBuilder.h"
#include "SyncGroup.h"

CPairOptionsDlg::CPairOptionsDlg(const CSyncPair& pair, QWidget* pParent) : QDialog(pParent) {
    BuildDialog(*this, PairOptionsDialogTemplate());
    // The template's boxes are sized for a few lines of text each.
    for (QLabel* pLabel : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        pLabel->setWordWrap(true);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_chkMirror = Control<QCheckBox>(*this, IDC_MIRROR);
    const bool bBothWays = pair.m_bBothWays != 0;
    // A stored pair with both shows the mirror off: a run ignores it there.
    m_chkMirror->setChecked(pair.m_extras.bMirror && !bBothWays);
    m_chkMirror->setEnabled(!bBothWays);
    if (bBothWays) {
        auto* pRefused = Control<QLabel>(*this, IDC_MIRROR_REFUSED);
        pRefused->setText(QString::fromLatin1(kMirrorWithBothWaysText));
        pRefused->show();
    }
    connect(Control<QPushButton>(*this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(*this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    (bBothWays ? static_cast<QWidget*>(Control<QPushButton>(*this, IDOK)) : m_chkMirror)
        ->setFocus();
}

bool CPairOptionsDlg::Mirror() const {
    return m_chkMirror->isEnabled() && m_chkMirror->isChecked();
}

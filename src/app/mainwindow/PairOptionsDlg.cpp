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
    m_chkVerify = Control<QCheckBox>(*this, IDC_VERIFY);
    m_chkVerify->setChecked(pair.m_extras.bVerify);
    auto* pRefused = Control<QLabel>(*this, IDC_MIRROR_REFUSED);
    if (bBothWays) {
        pRefused->setText(QString::fromLatin1(kMirrorWithBothWaysText));
        pRefused->show();
    } else {
        // No room left empty where the refusal would be: what lies below moves up into it.
        const int nShift = DialogUnitsOf(*this).ToPixels(0, 0, 0, 22).height();
        for (int nId : {IDC_VERIFY, IDOK, IDCANCEL}) {
            QWidget* pButton = FindControl(*this, nId);
            pButton->move(pButton->x(), pButton->y() - nShift);
        }
        setFixedHeight(height() - nShift);
    }
    connect(Control<QPushButton>(*this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(*this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    (bBothWays ? static_cast<QWidget*>(Control<QPushButton>(*this, IDOK)) : m_chkMirror)
        ->setFocus();
}

bool CPairOptionsDlg::Mirror() const {
    return m_chkMirror->isEnabled() && m_chkMirror->isChecked();
}

bool CPairOptionsDlg::Verify() const {
    return m_chkVerify->isChecked();
}

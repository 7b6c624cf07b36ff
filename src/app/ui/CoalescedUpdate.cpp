// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoalescedUpdate.h"

CCoalescedUpdate::CCoalescedUpdate(QObject* pParent, std::function<void()> apply, int nIntervalMs)
    : QObject(pParent), m_apply(std::move(apply)), m_nIntervalMs(nIntervalMs) {
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &CCoalescedUpdate::Deliver);
}

void CCoalescedUpdate::Request() {
    // Only the request that turns m_bPending from false to true queues a Deliver. Later requests
    // fold into it until Deliver clears the flag, so 100 requests between two deliveries give one
    // call.
    if (!m_bPending.exchange(true)) {
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }
}

void CCoalescedUpdate::Deliver() {
    // Too soon after the last call: the timer calls Deliver again once the interval is up. With 25
    // ms and 10 ms elapsed, it waits 15 ms. m_bPending stays true, so requests made meanwhile
    // queue nothing.
    if (m_sinceLastApply.isValid() && m_sinceLastApply.elapsed() < m_nIntervalMs) {
        m_delay.start(m_nIntervalMs - static_cast<int>(m_sinceLastApply.elapsed()));
        return;
    }
    // Cleared first, so a request made while the function runs brings another call.
    m_bPending = false;
    m_sinceLastApply.restart();
    m_apply();
}

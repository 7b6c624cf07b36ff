// SPDX-License-Identifier: GPL-3.0-or-later
// The real system with clocks of the test's choosing: a tick that starts where the test says
// and advances by a set step at every reading, and a fixed current time.
#pragma once

#include <cstdint>
#include <optional>

#include "PosixServices.h"

class FakeSystem : public PosixSystem {
public:
    std::optional<uint32_t> m_nTick;
    uint32_t m_nTickStep = 0;
    std::optional<uint32_t> m_nCurrentTime;

    uint32_t TickCount() override {
        if (!m_nTick) {
            return PosixSystem::TickCount();
        }
        const uint32_t nNow = *m_nTick;
        *m_nTick = nNow + m_nTickStep;
        return nNow;
    }
    uint32_t Now() override { return m_nCurrentTime ? *m_nCurrentTime : PosixSystem::Now(); }
};

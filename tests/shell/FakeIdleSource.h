#pragma once

// An idle source for tests: the tick count and the last input are what the test sets. Installed
// for its lifetime.

#include "modIdle.h"

class FakeIdleSource final : public modIdle::IIdleSource
{
public:
    FakeIdleSource() : m_pPrevious(modIdle::SetIdleSource(this)) {}
    ~FakeIdleSource() override { modIdle::SetIdleSource(m_pPrevious); }
    FakeIdleSource(const FakeIdleSource&) = delete;
    FakeIdleSource& operator=(const FakeIdleSource&) = delete;

    quint32 TickCount() const override { return m_lTick; }
    qint64 LastInputTime() const override { return m_llLastInput; }

    // The user touched the mouse at tick lLastInput, and it is now tick lNow.
    void Set(qint64 llLastInput, quint32 lNow)
    {
        m_llLastInput = llLastInput;
        m_lTick = lNow;
    }

private:
    modIdle::IIdleSource* m_pPrevious = nullptr;
    quint32 m_lTick = 0;
    qint64 m_llLastInput = 0;
};

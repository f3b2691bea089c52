/*
 * Forwards a task's calls to overridable hooks and keeps two atomic flags for how its body ended.
 * main skips the body if cancel came first; otherwise the result of run decides which flag is set.
 * A packet counts down by removing its tasks as they finish.
 */
#include "Kernel/Threads/ThreadTask.h"

#include <algorithm>

namespace Ostrel
{
bool ThreadTask::run()
{
    // A failed body is announced once, on the main thread, when the service retires the task.
    return this->_onMain();
}

bool ThreadTask::onRun()
{
    return this->_onRun();
}

void ThreadTask::onCancel()
{
    this->_onCancel();
}

void ThreadTask::onComplete()
{
    this->_onComplete();
}

void ThreadTask::onUpdate()
{
    this->_onUpdate();
}

void ThreadTask::onInterrupt()
{
    this->_onInterrupt();
}

void ThreadTask::cancel()
{
    // Set before the hook, so _onCancel already sees isCancel() true. A body that is already
    // running is not stopped by this.
    m_cancel.store(true, std::memory_order_release);
    this->onCancel();
}

void ThreadTask::update()
{
    this->onUpdate();
}

bool ThreadTask::main()
{
    if (isCancel())
    {
        return false;
    }
    if (this->run())
    {
        m_complete.store(true, std::memory_order_release);
        return true;
    }
    m_cancel.store(true, std::memory_order_release);
    return false;
}

void ThreadTask::onJoin() {}

bool ThreadTask::_onMain()
{
    return true;
}

bool ThreadTask::_onRun()
{
    return true;
}

void ThreadTask::_onComplete() {}

void ThreadTask::_onCancel() {}

void ThreadTask::_onUpdate() {}

void ThreadTask::_onInterrupt() {}

void ThreadTaskPacket::onTaskComplete(ThreadTaskInterface* task)
{
    auto found = std::find(m_tasks.begin(), m_tasks.end(), task);
    if (found == m_tasks.end())
    {
        return;
    }
    // One entry goes per notice, so a task added twice needs two.
    m_tasks.erase(found);
    if (m_tasks.empty() && m_listener != nullptr)
    {
        m_listener->onTaskPacketComplete(this);
    }
}
} // namespace Ostrel

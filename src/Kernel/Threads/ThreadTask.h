#pragma once

#include "Kernel/Threads/ThreadServiceInterface.h"

#include <atomic>
#include <vector>

namespace Ostrel
{
// The usual task: derived classes give the body in _onMain and react to the notices in the other hooks.
class ThreadTask : public ThreadTaskInterface
{
public:
    ThreadTask() = default;
    ~ThreadTask() = default;

    bool isComplete() const override { return m_complete.load(std::memory_order_acquire); }
    bool isCancel() const override { return m_cancel.load(std::memory_order_acquire); }

    bool run() override;
    bool onRun() override;
    void onCancel() override;
    void onComplete() override;
    void onUpdate() override;
    void onInterrupt() override;
    void cancel() override;
    void update() override;

    // ThreadListener: the body on the task's thread, and the end notice of the join.
    bool main() override;
    void onJoin() override;

protected:
    virtual bool _onMain();
    virtual bool _onRun();
    virtual void _onComplete();
    virtual void _onCancel();
    virtual void _onUpdate();
    virtual void _onInterrupt();

private:
    // Written by the task's thread at the end of its body and by cancel on the main thread, read by both.
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_cancel{false};
};

class ThreadTaskPacket;

class ThreadTaskListener
{
public:
    virtual void onTaskPacketComplete(ThreadTaskPacket* packet) = 0;
    virtual void onTaskComplete(ThreadTaskInterface* task) = 0;

protected:
    ~ThreadTaskListener() = default;
};

// Collects tasks and tells its own listener when the last of them has completed.
class ThreadTaskPacket : public ThreadTaskListener
{
public:
    void setListener(ThreadTaskListener* listener) { m_listener = listener; }
    void addTask(ThreadTaskInterface* task) { m_tasks.push_back(task); }
    const std::vector<ThreadTaskInterface*>& getTasks() const { return m_tasks; }

    void onTaskPacketComplete(ThreadTaskPacket* /*packet*/) override {}
    void onTaskComplete(ThreadTaskInterface* task) override;

private:
    std::vector<ThreadTaskInterface*> m_tasks;
    ThreadTaskListener* m_listener = nullptr;
};
} // namespace Ostrel

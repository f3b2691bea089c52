#include "Kernel/Threads/ThreadEngine.h"

#include "Kernel/Log/Logger.h"

#include <utility>

namespace Ostrel
{
bool ThreadEngine::initialize(uint32_t maxTasks)
{
    m_maxTasks = maxTasks;
    return true;
}

void ThreadEngine::finalize()
{
    for (TaskEntry& entry : m_tasks)
    {
        joinEntry_(entry);
    }
    m_tasks.clear();
}

void ThreadEngine::update()
{
    // Notices (onUpdate, onComplete, onInterrupt) may add, join or cancel tasks, and a join runs an update
    // of its own. So the loop walks a copy of the task list and looks each task up again, a task added
    // meanwhile waits for the next update, and a task already in its own update is not entered twice.
    // The copy stays on the stack for the usual few tasks, so a frame's update allocates nothing.
    constexpr size_t InlineTasks = 16;
    ThreadTaskInterface* inlineTasks[InlineTasks];
    std::vector<ThreadTaskInterface*> moreTasks;
    ThreadTaskInterface** current = inlineTasks;
    const size_t count = m_tasks.size();
    if (count > InlineTasks)
    {
        moreTasks.resize(count);
        current = moreTasks.data();
    }
    for (size_t index = 0; index != count; ++index)
    {
        current[index] = m_tasks[index].task;
    }

    for (size_t index = 0; index != count; ++index)
    {
        ThreadTaskInterface* task = current[index];
        TaskEntry* entry = findEntry_(task);
        if (entry == nullptr || entry->updating || entry->ended)
        {
            continue;
        }
        entry->updating = true;
        task->update();
        entry = findEntry_(task);
        if (entry != nullptr)
        {
            entry->updating = false;
            entry->ended = task->isComplete() || task->isCancel();
        }
    }

    // The ended tasks leave the table before any of their notices runs, so the table is consistent
    // whatever those notices do.
    std::vector<TaskEntry> done;
    auto keep = m_tasks.begin();
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
    {
        if (it->ended)
        {
            done.push_back(*it);
        }
        else
        {
            *keep++ = *it;
        }
    }
    m_tasks.erase(keep, m_tasks.end());

    for (TaskEntry& entry : done)
    {
        // The body has ended; the thread is joined so its owner may destroy the task.
        joinEntry_(entry);
        ThreadTaskInterface* task = entry.task;
        if (task->isCancel())
        {
            task->onInterrupt();
        }
        else if (task->isComplete())
        {
            task->onComplete();
        }
    }
}

bool ThreadEngine::addTask(ThreadTaskInterface* task, int priority)
{
    if (m_tasks.size() >= m_maxTasks)
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::addTask is maximum %d", static_cast<int>(m_maxTasks));
        return false;
    }
    if (!task->onRun())
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::addTask invalid run");
        return false;
    }
    ThreadSystemInterface* system = getService<ThreadSystemInterface>(m_serviceProvider);
    ThreadIdentity* identity = system != nullptr ? system->createThread(task, priority) : nullptr;
    if (identity == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::addTask invalid create identity");
        return false;
    }
    m_tasks.push_back(TaskEntry{task, identity, false, false});
    return true;
}

bool ThreadEngine::joinTask(ThreadTaskInterface* task)
{
    if (findEntry_(task) == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine.joinTask: Requested task not exist");
        return false;
    }
    joinTask_(task);
    return true;
}

bool ThreadEngine::cancelTask(ThreadTaskInterface* task)
{
    if (findEntry_(task) == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine.cancelTask: Requested task  not exist");
        return false;
    }
    task->cancel();
    joinTask_(task);
    return true;
}

ThreadMutexInterface* ThreadEngine::createMutex()
{
    ThreadSystemInterface* system = getService<ThreadSystemInterface>(m_serviceProvider);
    return system != nullptr ? system->createMutex() : nullptr;
}

void ThreadEngine::sleep(uint32_t milliseconds)
{
    ThreadSystemInterface* system = getService<ThreadSystemInterface>(m_serviceProvider);
    if (system != nullptr)
    {
        system->sleep(milliseconds);
    }
}

bool ThreadEngine::addTaskPacket(ThreadTaskPacket* packet)
{
    bool all = true;
    for (ThreadTaskInterface* task : packet->getTasks())
    {
        all = addTask(task, 0) && all;
    }
    return all;
}

bool ThreadEngine::hasTask(ThreadTaskInterface* task) const
{
    for (const TaskEntry& entry : m_tasks)
    {
        if (entry.task == task)
        {
            return true;
        }
    }
    return false;
}

ThreadIdentity* ThreadEngine::getThreadIdentity(ThreadTaskInterface* task) const
{
    for (const TaskEntry& entry : m_tasks)
    {
        if (entry.task == task)
        {
            return entry.identity;
        }
    }
    return nullptr;
}

bool ThreadEngine::joinTask_(ThreadTaskInterface* task)
{
    TaskEntry* entry = findEntry_(task);
    if (entry == nullptr || entry->identity == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::joinTask_: threadIdentity is null");
        return false;
    }
    ThreadSystemInterface* system = getService<ThreadSystemInterface>(m_serviceProvider);
    ThreadIdentity* identity = entry->identity;
    if (system == nullptr || !system->joinThread(identity))
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::joinTask_: invalid join thread");
        return false;
    }
    entry->identity = nullptr;
    // The task is retired at once: its onComplete or onInterrupt runs before the caller goes on.
    update();
    return true;
}

ThreadEngine::TaskEntry* ThreadEngine::findEntry_(ThreadTaskInterface* task)
{
    for (TaskEntry& entry : m_tasks)
    {
        if (entry.task == task)
        {
            return &entry;
        }
    }
    return nullptr;
}

void ThreadEngine::joinEntry_(TaskEntry& entry)
{
    if (entry.identity == nullptr)
    {
        return;
    }
    ThreadSystemInterface* system = getService<ThreadSystemInterface>(m_serviceProvider);
    if (system != nullptr && !system->joinThread(entry.identity))
    {
        LOGGER_ERROR(m_serviceProvider)("ThreadEngine::joinTask_: invalid join thread");
    }
    entry.identity = nullptr;
}

bool createThreadEngine(ThreadServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ThreadEngine();
    return true;
}

void destroyThreadEngine(ThreadServiceInterface* service)
{
    delete static_cast<ThreadEngine*>(service);
}
} // namespace Ostrel

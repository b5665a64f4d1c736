/*
 * Raises the task's quit flag and does nothing else to stop it.
 */
#include "quvutils/threading/task.h"

namespace QuvUtils {

void Task::quitTask() { m_bQuit = true; }

}  // namespace QuvUtils

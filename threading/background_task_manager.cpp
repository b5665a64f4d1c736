#include "quvutils/threading/background_task_manager.h"

#include "threading/background_task_manager_imp.h"

namespace QuvUtils {

BackgroundTaskManager& BackgroundTaskManager::instance() {
  // Never destroyed: worker threads that the application did not stop may
  // still be running while the process's static objects are torn down.
  static Threading::BackgroundTaskManagerImp* const manager = new Threading::BackgroundTaskManagerImp();
  return *manager;
}

}  // namespace QuvUtils

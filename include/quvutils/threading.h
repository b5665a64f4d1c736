// Concurrency: the reader-writer lock with its guards, the singleton
// template, and the background task manager with its tasks.
#pragma once

#include "quvutils/threading/background_task_manager.h"
#include "quvutils/threading/singleton.h"
#include "quvutils/threading/task.h"
#include "quvutils/threading/thread_lock.h"

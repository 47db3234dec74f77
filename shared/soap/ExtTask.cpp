// An ExtTask made in code has the read defaults of every field, also of its Task part (a
// Task's construction defaults do not apply): weekDays 0, state TASK-EXEC-SUCCESS, start 0,
// doCatchUp true, clienttimezoneoffset -1.

#include "enterpriseH.h"

ExtTask::ExtTask() { ExtTask::soap_default(nullptr); }

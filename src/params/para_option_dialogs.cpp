// The small option dialogs of the editor's flows.
#include "para_list_form.h"

ParaChoices Default_Para_Choices() { return {}; }

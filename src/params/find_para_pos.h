#pragma once

// Position of the record Pg-nn in pParaInfo[g]: the first record of the group whose group and
// number are g and n. False, with `position` left as it was, when the group is not loaded or holds
// no such record. Only reads the workspace, so the worker may call it while it fills values in.
bool Find_Para_Pos(int group, int number, int& position);

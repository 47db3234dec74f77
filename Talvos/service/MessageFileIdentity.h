#pragma once
// The identity texts of the message file that this build delivers: the
// 22-character digests that CKvLocalizer::CheckFile accepts for
// "messages.txt". They are computed from the file when the server is built,
// so a message file changed afterwards is refused at start.

#include <string>
#include <vector>

const std::vector<std::wstring>& GetMessageFileDigests();

#include "platform/ProcessMemory.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>

#include <vector>
#elif defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace ProcessMemory {

#ifdef Q_OS_WIN

namespace {

// The account's own SID, from the process's token.
std::vector<BYTE> accountSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!read)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    std::vector<BYTE> copy(GetLengthSid(sid));
    if (!CopySid(DWORD(copy.size()), copy.data(), sid))
        return {};
    return copy;
}

} // namespace

bool closeToOtherProcesses()
{
    std::vector<BYTE> sid = accountSid();
    if (sid.empty())
        return false;
    const DWORD aclSize = DWORD(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    std::vector<BYTE> aclBytes(aclSize);
    auto* acl = reinterpret_cast<PACL>(aclBytes.data());
    // The account may see the process, wait for it and end it; reading or writing its memory,
    // attaching a debugger or starting a thread in it is granted to nobody. Protected: the
    // descriptor takes nothing from the one the process was started with.
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION,
                             PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                             sid.data()))
        return false;
    return SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, acl, nullptr) == ERROR_SUCCESS;
}

#elif defined(__linux__)

bool closeToOtherProcesses()
{
    const rlimit noCore{0, 0};
    const bool noCoreFile = setrlimit(RLIMIT_CORE, &noCore) == 0;
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && noCoreFile;
}

#else

bool closeToOtherProcesses()
{
    return false;
}

#endif

} // namespace ProcessMemory

#pragma once
// The program's server data module for a test, reading through the test's
// connection; it goes, and the program has none again, at the end.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/server/servermodule.h"

#include <memory>

class TTestProgramModule
{
public:
    explicit TTestProgramModule(TDBAccess &access) : module_(CreateServerModule())
    {
        ServerModule = module_.get();
        own_ = module_->DBAccess1;
        module_->DBAccess1 = &access;
    }
    ~TTestProgramModule()
    {
        module_->DBAccess1 = own_;
        ServerModule = nullptr;
    }
    TTestProgramModule(const TTestProgramModule &) = delete;
    TTestProgramModule &operator=(const TTestProgramModule &) = delete;
    TServer *Module() const { return module_.get(); }

private:
    std::unique_ptr<TServer> module_;
    TDBAccess *own_ = nullptr;
};

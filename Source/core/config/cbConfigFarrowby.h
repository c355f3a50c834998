#pragma once

#include "cbConfig.h"

// The configuration with the Farrowby edition's defaults.
class TcbConfigFarrowby final : public TcbConfig
{
public:
    using TcbConfig::TcbConfig;

protected:
    void SetDefaultValues() override;
};

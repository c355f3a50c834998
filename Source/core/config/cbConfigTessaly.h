#pragma once

#include "cbConfig.h"

// The configuration with the Tessaly edition's defaults.
class TcbConfigTessaly final : public TcbConfig
{
public:
    using TcbConfig::TcbConfig;

protected:
    void SetDefaultValues() override;
};

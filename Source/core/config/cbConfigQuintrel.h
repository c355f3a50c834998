#pragma once

#include "cbConfig.h"

// The configuration with the Quintrel edition's defaults.
class TcbConfigQuintrel final : public TcbConfig
{
public:
    using TcbConfig::TcbConfig;

protected:
    void SetDefaultValues() override;
};

#pragma once

#include "cbConfig.h"

// The configuration with the Farrowby D.E.T. edition's defaults.
class TcbConfigFarrowbyDET final : public TcbConfig
{
public:
    using TcbConfig::TcbConfig;

protected:
    void SetDefaultValues() override;
};

#pragma once

// The name of a case of a table of named cases (a struct with a `name`), as
// GoogleTest shows it: INSTANTIATE_TEST_SUITE_P(Cases, Suite,
// ::testing::ValuesIn(cases), caseName<Case>).

#include <string>

#include <gtest/gtest.h>

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

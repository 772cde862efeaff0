#pragma once
#include "Failure.h"

#include <gtest/gtest.h>

#include <string>

// Runs `action` and returns the description it failed with.
template <typename Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    ADD_FAILURE() << "no Failure thrown";
    return {};
}

// The kernel sets a test can run on this processor, with a note of each it
// cannot; the processor models of tests/processor_models.hpp; and the checks
// that each tool chooses on each model what the list says, and that a run
// under a model found, ran and chose what its line says.
#ifndef TESTDATA_TESTS_KERNEL_SETS_HPP
#define TESTDATA_TESTS_KERNEL_SETS_HPP

#include "build_target.hpp"
#include "cpu_features.hpp"
#include "test_support.hpp"

#include "processor_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A processor's features, and the kernel set a tool should choose on it.
struct ChoiceCase {
    testdata::Features offered;
    std::string_view chosen;
};

// Each case against the tool's choice for its features.
template <class Choose> void expect_choices(std::span<const ChoiceCase> cases, Choose choose)
{
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(choose(c.offered).name, c.chosen) << std::hex << "features 0x" << c.offered;
    }
}

// Whether a list of words separated by blanks holds `word`.
inline bool lists(const std::string& words, std::string_view word)
{
    std::istringstream in(words);
    for (std::string each; in >> each;) {
        if (each == word) {
            return true;
        }
    }
    return false;
}

// Whether TESTDATA_ONLY_SETS, where set, leaves the set out: a run on a
// slow emulator takes only the sets it is there for.
inline bool left_out(std::string_view name)
{
    const std::optional<std::string> only = environment("TESTDATA_ONLY_SETS");
    return only && !lists(*only, name);
}

// The sets this processor runs; prints the others as skipped, so that a
// run shows what it did not check.
template <class Set> std::vector<Set> runnable_sets(std::span<const Set> sets)
{
    std::vector<Set> runnable;
    for (const Set& set : sets) {
        const bool runs = testdata::runs_here(set.needs);
        if (runs && !left_out(set.name)) {
            runnable.push_back(set);
        } else if (runs) {
            std::cout << "[ SKIPPED  ] kernel set " << set.name << ": not in TESTDATA_ONLY_SETS\n";
        } else {
            std::cout << "[ SKIPPED  ] kernel set " << set.name << ": not on this processor\n";
        }
    }
    return runnable;
}

// A line of tests/processor_models.hpp.
struct ProcessorModel {
    std::string emulator; // qemu-x86_64, qemu-aarch64 or bochs
    std::string name;
    testdata::Features features = 0;
    std::string runs;    // the kernel sets, blank-separated
    std::string chooses; // "perturb:avx2 generate:avx2"

    // Whether a build for this processor runs on the model.
    [[nodiscard]] bool built_for() const
    {
#if defined(TESTDATA_X86_64)
        return emulator == "qemu-x86_64" || emulator == "bochs";
#elif defined(TESTDATA_AARCH64)
        return emulator == "qemu-aarch64";
#else
        return false;
#endif
    }

    // The set `tool` chooses on the model.
    [[nodiscard]] std::string chosen_by(std::string_view tool) const
    {
        std::istringstream in(chooses);
        for (std::string each; in >> each;) {
            if (each.rfind(std::string(tool) + ':', 0) == 0) {
                return each.substr(tool.size() + 1);
            }
        }
        ADD_FAILURE() << name << " names no set for " << tool;
        return {};
    }
};

inline std::vector<ProcessorModel> processor_models()
{
    std::map<std::string, testdata::Features, std::less<>> named;
    for (const testdata::FeatureName& each : testdata::feature_names) {
        named.emplace(each.name, each.feature);
    }
    const auto field = [](const std::string& text) {
        const auto first = text.find_first_not_of(' ');
        const auto last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    std::vector<ProcessorModel> models;
    std::istringstream lines(processor_models_text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string each; std::getline(in, each, '|');) {
            fields.push_back(field(each));
        }
        if (fields.size() != 5) {
            ADD_FAILURE() << "processor_models.hpp: not five fields: " << line;
            continue;
        }
        ProcessorModel model{fields[0], fields[1], 0, fields[3], fields[4]};
        std::istringstream features(fields[2]);
        for (std::string each; features >> each;) {
            const auto bit = named.find(each);
            if (bit == named.end()) {
                ADD_FAILURE() << "processor_models.hpp: no feature " << each;
            } else {
                model.features |= bit->second;
            }
        }
        models.push_back(model);
    }
    return models;
}

// The tool's choice on every model of the list that a build for this
// processor runs on; the plain set on a processor the list has no model
// of, whatever it offers.
template <class Choose> void expect_model_choices(std::string_view tool, Choose choose)
{
    const std::vector<ProcessorModel> models = processor_models();
    EXPECT_FALSE(models.empty());
    const bool modelled = std::any_of(models.begin(), models.end(), [](const auto& m) { return m.built_for(); });
    for (const ProcessorModel& model : models) {
        if (model.built_for()) {
            EXPECT_EQ(choose(model.features).name, model.chosen_by(tool)) << tool << " on " << model.name;
        } else if (!modelled) {
            EXPECT_EQ(choose(model.features).name, "plain") << tool << " on " << model.name;
        }
    }
}

// Under the model that TESTDATA_MODEL names: the features found, the sets
// that run and the tool's choice are those of its line. Skipped elsewhere.
template <class Set> void expect_this_model(std::string_view tool, std::span<const Set> sets, std::string_view chosen)
{
    std::cout << "[ KERNELS  ] " << tool << " chooses " << chosen << '\n';
    const std::optional<std::string> name = environment("TESTDATA_MODEL");
    if (!name) {
        GTEST_SKIP() << "no processor model named (TESTDATA_MODEL)";
    }
    for (const ProcessorModel& model : processor_models()) {
        if (model.name != *name) {
            continue;
        }
        EXPECT_EQ(testdata::processor_features(), model.features) << std::hex << "features under " << model.name;
        for (const Set& set : sets) {
            EXPECT_EQ(testdata::runs_here(set.needs), lists(model.runs, set.name))
                << "kernel set " << set.name << " under " << model.name;
        }
        EXPECT_EQ(chosen, model.chosen_by(tool)) << tool << "'s choice under " << model.name;
        return;
    }
    ADD_FAILURE() << "TESTDATA_MODEL=" << *name << " is not in tests/processor_models.hpp";
}

} // namespace test_support

#endif

// The definition files of the service manager: what is read, what is left out with a warning, and the merge of an
// update file.
#include <gmock/gmock.h>

#include "env/log/log.h"
#include "platform/host_address.h"
#include "platform/system.h"
#include "programs/valmord/asm/definitions.h"
#include "support/environment.h"
#include "support/files.h"
#include "xml/context.h"

namespace tarv::asm_manager {
namespace {

using testing::ElementsAre;

bool here(const std::string& name) {
    return name == "here";
}

constexpr const char* kTypes = R"(<?xml version="1.0"?>
<ServiceTypeDef>
  <GenericServiceTypes>
    <service type="jobs"><start executable="$QRV/bin/ntvekta" exeparameters="-server" sessioncode="ottjob"/></service>
    <service type="twice"><start executable="/bin/a"/><start executable="/bin/b"/></service>
    <service type="mail"><start executable="/bin/mail"/><stop executable="/bin/mailstop" sessionparameters="-q"/></service>
  </GenericServiceTypes>
  <SpecificServiceTypes>
    <environment name="prod" system="here" directory="/srv/prod">
      <service type="print"><start executable="/bin/print" sessionparameters="%PORT%"/></service>
    </environment>
    <environment name="far" system="elsewhere" directory="/srv/far">
      <service type="print"><start executable="/bin/print"/></service>
    </environment>
    <environment name="again" system="here" directory="/SRV/PROD">
      <service type="other"><start executable="/bin/other"/></service>
    </environment>
  </SpecificServiceTypes>
</ServiceTypeDef>
)";

constexpr const char* kInstances = R"(<?xml version="1.0"?>
<InstanceDef>
  <environment name="prod" system="here" directory="/srv/prod">
    <instance servicename="p1" servicetype="print" occurance="unique" startup="automatic" user="svc" password="x">
      <start extra_sessionparameters="-v"/>
    </instance>
    <instance servicename="j1" servicetype="jobs" occurrence="multiple" startup="Manual"/>
    <instance servicename="lost" servicetype="nothing" occurrence="unique" startup="manual"/>
    <instance servicename="odd" servicetype="jobs" occurrence="often" startup="manual"/>
    <instance servicename="p1" servicetype="mail" occurrence="unique" startup="manual"/>
  </environment>
  <environment name="test" system="here" directory="/srv/test">
    <instance servicename="t1" servicetype="mail" occurrence="unique" startup="manual"/>
    <instance servicename="t2" servicetype="print" occurrence="unique" startup="manual"/>
  </environment>
  <environment name="far" system="elsewhere" directory="/srv/far">
    <instance servicename="f1" servicetype="jobs" occurrence="unique" startup="manual"/>
  </environment>
</InstanceDef>
)";

std::vector<std::string> names(const std::list<ASMServiceType>& types) {
    std::vector<std::string> found;
    for (const ASMServiceType& type : types) found.push_back(type.name);
    return found;
}

std::vector<std::string> names(const std::list<ASMInstance>& instances) {
    std::vector<std::string> found;
    for (const ASMInstance& instance : instances) found.push_back(instance.name);
    return found;
}

TEST(Definitions, KeepWhatIsRightAndLeaveOutWhatIsNot) {
    test::TemporaryDirectory home;
    home.write("lib/asmtypedef.xml", kTypes);
    home.write("lib/asminsdef.xml", kInstances);
    AsmDefinitions definitions;
    ASSERT_EQ(asm_read_definitions(home.root(), "", "", definitions, here), kDefinitionsRead);

    // Two starts of one service remove it; the rest of the file is read.
    EXPECT_THAT(names(definitions.generic_types), ElementsAre("mail", "jobs"));
    const ASMServiceType& mail = definitions.generic_types.front();
    EXPECT_EQ(mail.stop.executable, "/bin/mailstop");
    EXPECT_EQ(mail.stop.sessionparameters, "-q");
    EXPECT_FALSE(mail.stop.exeparameters);

    // Another host's environment is skipped with all below it; a second one of the same directory is left out
    // without taking the first with it.
    ASSERT_EQ(definitions.environments.size(), 2u);
    AsmEnvironment* const prod = definitions.find_environment("/SRV/Prod");
    ASSERT_NE(prod, nullptr);
    EXPECT_EQ(prod->name, "prod");
    EXPECT_THAT(names(prod->types), ElementsAre("print"));
    EXPECT_EQ(definitions.find_environment("/srv/far"), nullptr);

    // Unknown types, bad values and a second instance of a name are left out; "occurance" stands for "occurrence".
    EXPECT_THAT(names(prod->instances), ElementsAre("j1", "p1"));
    const ASMInstance& p1 = prod->instances.back();
    EXPECT_EQ(p1.type, &prod->types.front());
    EXPECT_EQ(p1.occurrence, Occurrence::kUnique);
    EXPECT_EQ(p1.startup, Startup::kAutomatic);
    EXPECT_EQ(p1.user, "svc");
    EXPECT_EQ(p1.start.extra_sessionparameters, "-v");
    const ASMInstance& j1 = prod->instances.front();
    EXPECT_EQ(j1.occurrence, Occurrence::kMultiple);
    EXPECT_EQ(j1.startup, Startup::kManual);
    EXPECT_EQ(j1.type->start.sessioncode, "ottjob");

    // An environment that only the instance file has is made, and knows only the generic types.
    AsmEnvironment* const test = definitions.find_environment("/srv/test");
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->types.empty());
    EXPECT_THAT(names(test->instances), ElementsAre("t1"));
    EXPECT_EQ(definitions.instance_count(), 3u);
}

TEST(Definitions, EveryElementLeftOutIsLoggedWithItsReason) {
    const test::Environment environment;
    log_start_tool("test", kLogFile);
    environment.write("lib/asmtypedef.xml", kTypes);
    environment.write("lib/asminsdef.xml",
                      std::string(kInstances)
                          .replace(std::string(kInstances).find("<instance servicename=\"j1\""),
                                   std::string_view("<instance").size(), "<bogus/><instance colour=\"red\""));
    AsmDefinitions definitions;
    ASSERT_EQ(asm_read_definitions(environment.root(), "", "", definitions, here), kDefinitionsRead);
    const std::string logs = environment.logs();
    for (const char* reason : {
             "Error in " /* the file */,
             "Invalid number of occurrences (2) of tag: <ServiceTypeDef>/<GenericServiceTypes>/<service>/<start>: One "
             "occurrence required.",
             "Error: Duplicate environment path /SRV/PROD found, please check the configuration files.",
             "Warning: Skipping unexpected tag: <InstanceDef>/<environment>/<bogus> (attributes of parent tag: "
             "name=prod, system=here, directory=/srv/prod)",
             "Warning: Skipping unexpected attribute <colour> of tag: <InstanceDef>/<environment>/<instance>",
             "Error: Instance 'lost', type 'nothing' not found for environment with path: /srv/prod.",
             "Error: Invalid value specified for attribute <occurrence> (=often) of tag "
             "<InstanceDef>/<environment>/<instance>",
             "Error: Duplicate instance 'p1' found for environment with path: /srv/prod.",
             "Error: Recovering from previous error, tag <InstanceDef>/<environment>/<instance> is ignored. Known "
             "attribute(s) for tag: servicename, servicetype, occurrence, occurance, startup, user, password.",
         }) {
        EXPECT_THAT(logs, testing::HasSubstr(reason));
    }
    // The instance that the unknown attribute was on is kept.
    EXPECT_THAT(names(definitions.find_environment("/srv/prod")->instances), ElementsAre("j1", "p1"));
}

TEST(Definitions, AGenericTypeMayNotRepeatATypeOfTheNewestEnvironmentKept) {
    test::TemporaryDirectory home;
    // The environment "b" is left out for its nameless service; "a" is then the newest, and its "x" is taken.
    home.write("lib/asmtypedef.xml", R"(<ServiceTypeDef><SpecificServiceTypes>
      <environment name="a" system="here" directory="/a"><service type="x"><start executable="/bin/x"/></service>
      </environment>
      <environment name="b" system="here" directory="/b"><service><start executable="/bin/y"/></service></environment>
    </SpecificServiceTypes>
    <GenericServiceTypes><service type="x"><start executable="/bin/g"/></service>
      <service type="y"><start executable="/bin/g"/></service></GenericServiceTypes></ServiceTypeDef>)");
    home.write("lib/asminsdef.xml", "<InstanceDef/>");
    AsmDefinitions definitions;
    ASSERT_EQ(asm_read_definitions(home.root(), "", "", definitions, here), kDefinitionsRead);
    ASSERT_EQ(definitions.environments.size(), 1u);
    EXPECT_THAT(names(definitions.environments.front().types), ElementsAre("x"));
    EXPECT_THAT(names(definitions.generic_types), ElementsAre("y"));
}

TEST(Definitions, AnElementThatFailsBeforeItsAttributesAreReadIsStillLeftOutAlone) {
    test::TemporaryDirectory home;
    home.write("lib/asmtypedef.xml", R"(<ServiceTypeDef><GenericServiceTypes>
      <service type="mail"><start executable="/bin/mail"/></service></GenericServiceTypes></ServiceTypeDef>)");
    // An environment without instances, and an instance whose bad value comes before its name.
    home.write("lib/asminsdef.xml", R"(<InstanceDef>
      <environment name="empty" system="here" directory="/empty"/>
      <environment name="prod" system="here" directory="/prod">
        <instance occurrence="often" servicename="odd" servicetype="mail" startup="manual"/>
        <instance servicename="good" servicetype="mail" occurrence="unique" startup="manual"/>
      </environment></InstanceDef>)");
    AsmDefinitions definitions;
    ASSERT_EQ(asm_read_definitions(home.root(), "", "", definitions, here), kDefinitionsRead);
    EXPECT_EQ(definitions.find_environment("/empty"), nullptr);
    const AsmEnvironment* const prod = definitions.find_environment("/prod");
    ASSERT_NE(prod, nullptr);
    EXPECT_THAT(names(prod->instances), ElementsAre("good"));
}

TEST(Definitions, ReportMissingUnreadableAndRejectedFiles) {
    struct Case {
        const char* types;
        const char* instances;
        int result;
    };
    const Case cases[] = {
        {nullptr, "<InstanceDef/>", kDefinitionsMissing},
        {"<ServiceTypeDef/>", nullptr, kDefinitionsMissing},
        {"<ServiceTypeDef>", "<InstanceDef/>", kDefinitionsUnparsable},
        {"<Types/>", "<InstanceDef/>", kDefinitionsRejected},
        {"<ServiceTypeDef/>", "<InstanceDef><environment name='a' system='here'/></InstanceDef>", kDefinitionsRejected},
        {"<ServiceTypeDef/>", "<InstanceDef/>", kDefinitionsRead},
    };
    for (const Case& c : cases) {
        test::TemporaryDirectory home;
        if (c.types) home.write("lib/asmtypedef.xml", c.types);
        if (c.instances) home.write("lib/asminsdef.xml", c.instances);
        AsmDefinitions definitions;
        EXPECT_EQ(asm_read_definitions(home.root(), "", "", definitions, here), c.result)
            << (c.types ? c.types : "-") << " / " << (c.instances ? c.instances : "-");
    }
}

TEST(Definitions, MergeJoinsIdenticalElementsAndAddsChangedOnes) {
    test::TemporaryDirectory home;
    home.write("lib/asminsdef.xml", R"(<InstanceDef>
  <environment name="prod" system="here" directory="/srv/prod">
    <instance servicename="a" servicetype="mail" occurrence="unique" startup="manual"/>
  </environment>
</InstanceDef>)");
    home.write("lib/asmtypedef.xml", R"(<ServiceTypeDef><GenericServiceTypes>
    <service type="mail"><start executable="/bin/mail"/></service></GenericServiceTypes></ServiceTypeDef>)");
    const std::string update = home.write("update.xml", R"(<InstanceDef>
  <environment name="prod" directory="/srv/prod">
    <instance servicename="a" servicetype="mail" occurrence="unique" startup="automatic"/>
    <instance servicename="b" servicetype="mail" occurrence="unique" startup="manual"/>
  </environment>
  <environment name="test" system="here" directory="/srv/test">
    <instance servicename="c" servicetype="mail" occurrence="unique" startup="manual"/>
  </environment>
</InstanceDef>)");
    AsmDefinitions definitions;
    ASSERT_EQ(asm_read_definitions(home.root(), "", update, definitions, here), kDefinitionsRead);
    // The changed "a" stands beside the old one, whose name it repeats: it is left out as a duplicate.
    const AsmEnvironment* const prod = definitions.find_environment("/srv/prod");
    ASSERT_NE(prod, nullptr);
    EXPECT_THAT(names(prod->instances), ElementsAre("b", "a"));
    EXPECT_EQ(prod->instances.back().startup, Startup::kManual);
    ASSERT_NE(definitions.find_environment("/srv/test"), nullptr);
    EXPECT_EQ(definitions.find_environment("/srv/test")->instances.size(), 1u);
    // The update file stays, to be merged again at the next start, which changes nothing more.
    const std::string merged = home.read("lib/asminsdef.xml");
    ASSERT_EQ(asm_merge_file(update, home.path("lib/asminsdef.xml")), 0);
    EXPECT_EQ(home.read("lib/asminsdef.xml"), merged);
}

TEST(Definitions, MergeIntoNothingMakesTheFileAndRefusesBrokenSources) {
    test::TemporaryDirectory home;
    const std::string source = home.write("source.xml", "<InstanceDef><environment name='x'/></InstanceDef>");
    ASSERT_EQ(asm_merge_file(source, home.path("new.xml")), 0);
    EXPECT_THAT(home.read("new.xml"), testing::HasSubstr("name=\"x\""));
    const std::string broken = home.write("broken.xml", "<InstanceDef>");
    home.write("kept.xml", "<InstanceDef/>");
    EXPECT_EQ(asm_merge_file(broken, home.path("kept.xml")), -1);
    EXPECT_EQ(asm_merge_file(home.path("absent.xml"), home.path("kept.xml")), -1);
    EXPECT_EQ(home.read("kept.xml"), "<InstanceDef/>");
}

TEST(Definitions, CompareHostNameKnowsThisMachineByNameAndAddress) {
    EXPECT_NE(CompareHostName("no-such-host.invalid"), 0);
    EXPECT_NE(CompareHostName("192.0.2.1"), 0);
    const platform::Result<std::string> own = platform::host_name();
    ASSERT_TRUE(own);
    EXPECT_EQ(CompareHostName(*own), 0);
    const std::vector<uint32_t> addresses = platform::addresses_of_host(*own);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(CompareHostName(platform::dotted_address(addresses.back())), 0);
}

}  // namespace
}  // namespace tarv::asm_manager

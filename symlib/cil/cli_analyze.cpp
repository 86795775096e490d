// The analysis driver: every build step of the model in its one order.
#include "cil/cli_image.h"

#include "logging/log.h"

namespace CSharp {

void CLI::Analyze(bool loaded) {
    InstallMemberBuilders();
    if (!AddGenericInstanceCallInf || !MakeFilteredCallInf) InstallRelationHooks();
    MakeGenericParamTexts();
    MakeNestedClassMap();
    MakeTypeRefKeywordMap();
    MakeFieldRvaMap();
    MakeConstantTexts();
    MakeRefClassList();
    MakeClassListInf();
    MakeSpecClassListInf();
    MakeMemberRefNodes();
    MakeInterfaceForBClassNodes();
    MakeGenericInstanceMethodName();
    WriteLog("[SYM] CLI::MakeMethodToPropatyOrEventMap");
    MakeMethodToPropertyOrEventMap();
    MakePropertyAndEventNodes();
    MakeClassMemAry();
    MakeClassRelationInf();
    MakeModuleRefNodes();
    MakeCallInfAry(loaded);
    MakeSrcfileListAndLines();
}

}  // namespace CSharp

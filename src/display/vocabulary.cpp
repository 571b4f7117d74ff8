/*
 * Turns the numbers of the display protocol into names, data types and event masks, using constant
 * tables in which a row's index is the number itself. Static asserts fix the table lengths at
 * compile time, and ds_check_tables confirms at run time that the message, attribute, object class
 * and event rows stand at their own numbers. The lookups rely on both: they test the range and
 * then index directly, without a search. A number out of range gets a fixed fallback, and an error
 * report too except from ds_attribute_row and DsSubObjectTypeName. The only shared state changed
 * here is the link's two bit maps, which the attribute check clears.
 */
#include "display/vocabulary.h"

#include <array>
#include <cstddef>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/link.h"

namespace tarv {
namespace {

// `number` plays no part in a lookup. It is there for DsCheckMessageTypeTable, which compares it
// with the row's index.
struct MessageRow {
    int32_t number;
    // Views a string literal, so a name handed out by a lookup stays valid for the whole run and
    // needs no copy.
    std::string_view name;
};

// DsMessageName uses the type as the index, so rows must stay in number order without gaps. A new
// message goes at the end with the next number, and kDsMessageTypeCount has to grow with it.
constexpr MessageRow kMessageTypes[] = {
    {0, "InitServer"},         {1, "CreateProcess"},    {2, "CreateCWindow"},       {3, "ChangeProcess"},
    {4, "ChangeWindow"},       {5, "DestroyWindow"},    {6, "CreateMainWindow"},    {7, "DrawCPrim"},
    {8, "DestroyProcess"},     {9, "LinkObject"},       {10, "CloseServer"},        {11, "SetStatusField"},
    {12, "GetServer"},         {13, "PrintString"},     {14, "ChangeCWindow"},      {15, "PrintPrimitive"},
    {16, "ChangeMainWindow"},  {17, "GetMainWindow"},   {18, "GetCWindow"},         {19, "ChangeServer"},
    {20, "SendMessage"},       {21, "GetWindow"},       {22, "PrintAux"},           {23, "CreateObject"},
    {24, "ChangeObject"},      {25, "GetObject"},       {26, "QueryObject"},        {27, "DestroyObject"},
    {28, "CreateSubObject"},   {29, "ChangeSubObject"}, {30, "GetSubObject"},       {31, "QuerySubObject"},
    {32, "DestroySubObject"},  {33, "FieldInput"},      {34, "GetObjectClassList"}, {35, "GetObjectClass"},
    {36, "GetSubObjectClass"}, {37, "GetResource"},     {38, "SendEvent"},          {39, "GetEventClass"},
    {40, "SendDLL"},           {41, "RecvDLL"},         {42, "XmaReply"},
};
// This compares lengths only: two swapped rows pass here and are found by DsCheckMessageTypeTable
// at run time. It also keeps the range test in DsMessageName, which uses the count and not the
// array, in step with the end of the table.
static_assert(std::size(kMessageTypes) == kDsMessageTypeCount);

// Same shape as a message row, with the number compared by DsCheckObjectTypeTable. The name serves
// for objects and also for those sub-objects that have an object class of their own.
struct ClassRow {
    int32_t number;
    std::string_view name;
};

// Indexed from two places: DsObjectTypeName uses the class number it is given, and
// DsSubObjectTypeName uses constants such as DsCcascadeButton. Those constants must therefore
// equal the row numbers here. Row 0 is a placeholder that keeps index and number equal, so that
// class 1 lands on index 1; DsObjectTypeName never returns it.
constexpr ClassRow kObjectClasses[] = {
    {0, "DsCtypeless"},
    {1, "DsCshellWindow"},
    {2, "DsCmwindow"},
    {3, "DsCcwindow"},
    {4, "DsCgwindow"},
    {5, "DsCpwindow"},
    {6, "DsCbarMenu"},
    {7, "DsCpopupMenu"},
    {8, "DsCpulldownMenu"},
    {9, "DsCcascadeButton"},
    {10, "DsCseparator"},
    {11, "DsCcolormap"},
    {12, "DsCpushButton"},
    {13, "DsCgpart"},
    {14, "DsCmenuButton"},
    {15, "DsClabel"},
    {16, "DsCrowColumn"},
    {17, "DsCbarButton"},
    {18, "DsCfield"},
    {19, "DsCscrollbar"},
    {20, "DsCframe"},
    {21, "DsCarrowButton"},
    {22, "DsCgc"},
    {23, "DsCacceleratorTable"},
    {24, "DsCscrollWindow"},
    {25, "DsCspeedBar"},
    {26, "DsCspeedBarButton"},
    {27, "DsCcheckBox"},
    {28, "DsCfontSet"},
    {29, "DsCradioBox"},
    {30, "DsCradioButton"},
    {31, "DsCpixmap"},
    {32, "DsClistBox"},
    {33, "DsCcomBox"},
    {34, "DsCdDComBox"},
    {35, "DsCdDListBox"},
    {36, "DsCmenuCheckBox"},
    {37, "DsCpasswordField"},
    {38, "DsCtemplate"},
    {39, "DsCdrawnButton"},
    {40, "DsCtext"},
    {41, "DsCslider"},
    {42, "DsCtoolBar"},
    {43, "DsCcolorCell"},
    {44, "DsColeClassFactory"},
    {45, "DsColeServer"},
    {46, "DsColeAutomation"},
    {47, "DsCtabButton"},
    {48, "DsCapplication"},
    {49, "DsCfile"},
    {50, "DsChelpViewer"},
    {51, "DsCgrid"},
    {52, "DsCtabFrame"},
    {53, "DsCstatusBar"},
    {54, "DsCtrackbar"},
    {55, "DsCgraph"},
    {56, "DsCclipboard"},
    {57, "DsCtree"},
    {58, "DsCurl"},
    {59, "DsCmessageBox"},
    {60, "DsCbrowseButton"},
    {61, "DsCconnector"},
    {62, "DsCnavigator"},
    {63, "DsCxmaClient"},
    {64, "DsCdateTime"},
    {65, "DsCheaderBar"},
};
// The highest class is 65, so the count must be 66. If the table were shorter than the count, the
// range test in DsObjectTypeName would let a class through that has no row.
static_assert(std::size(kObjectClasses) == kDsObjectClassCount);

// The position alone is the part kind: DsCgpAnytype is 0, DsCgpLine is 2 and DsCgpHeader is 12.
// Unlike the other tables this one carries no numbers, so no run-time check can notice a wrong
// order. A name put in the middle would silently shift the names of all kinds after it.
constexpr std::string_view kGraphicParts[] = {
    "DsCgpAnytype", "DsCgpText",  "DsCgpLine",      "DsCgpPolyline", "DsCgpPolygon",  "DsCgpRectangle", "DsCgpArc",
    "DsCgpPie",     "DsCgpImage", "DsCgpComposite", "DsCgpOleSite",  "DsCgpGroupBox", "DsCgpHeader",
};
// Notices a name that was added or lost, but not a change of order.
static_assert(std::size(kGraphicParts) == kDsGraphicPartKindCount);

// Index and id are the same, which lets ds_attribute_row go straight to the row. The type has to
// be looked up and not inferred from a similar name: DsNx is DS_TYPE_INT while DsNgridX is
// DS_TYPE_LONG. DS_TYPE_DATA does not tell the layout of the bytes either. DsNmenuData (232),
// DsNcommandStrings (266), DsNstringArray (328) and DsNtreeData (330) all have it, though each is
// packed in its own way, so code that needs the layout must go by the id.
constexpr DsAttributeRow kAttributes[] = {
    {0, "DsNnone", DS_TYPE_INT},
    {1, "DsNforeground", DS_TYPE_INT},
    {2, "DsNbackground", DS_TYPE_INT},
    {3, "DsNx", DS_TYPE_INT},
    {4, "DsNy", DS_TYPE_INT},
    {5, "DsNwidth", DS_TYPE_INT},
    {6, "DsNheight", DS_TYPE_INT},
    {7, "DsNparent", DS_TYPE_LONG},
    {8, "DsNprocess", DS_TYPE_LONG},
    {9, "DsNobject", DS_TYPE_LONG},
    {10, "DsNinputMask", DS_TYPE_LONG},
    {11, "DsNstring", DS_TYPE_STRING},
    {12, "DsNcontext", DS_TYPE_LONG},
    {13, "DsNmapped", DS_TYPE_INT},
    {14, "DsNname", DS_TYPE_STRING},
    {15, "DsNtitle", DS_TYPE_STRING},
    {16, "DsNborderWidth", DS_TYPE_INT},
    {17, "DsNrow", DS_TYPE_INT},
    {18, "DsNcolumn", DS_TYPE_INT},
    {19, "DsNrows", DS_TYPE_INT},
    {20, "DsNcolumns", DS_TYPE_INT},
    {21, "DsNacceleratorTable", DS_TYPE_LONG},
    {22, "DsNmnemonic", DS_TYPE_STRING},
    {23, "DsNshowAsDefault", DS_TYPE_INT},
    {24, "DsNcodeFeature", DS_TYPE_INT},
    {25, "DsNsubObject", DS_TYPE_LONG},
    {26, "DsNshowState", DS_TYPE_INT},
    {27, "DsNfieldNumber", DS_TYPE_INT},
    {28, "DsNproperties", DS_TYPE_LONG_ARRAY},
    {29, "DsNfont", DS_TYPE_LONG},
    {30, "DsNbackgroundMode", DS_TYPE_INT},
    {31, "DsNattribute", DS_TYPE_INT},
    {32, "DsNprotocol", DS_TYPE_LONG},
    {33, "DsNdata", DS_TYPE_DATA},
    {34, "DsNdataType", DS_TYPE_INT},
    {35, "DsNframeBackground", DS_TYPE_LONG},
    {36, "DsNtype", DS_TYPE_INT},
    {37, "DsNchildren", DS_TYPE_LONG_ARRAY},
    {38, "DsNmode", DS_TYPE_INT},
    {39, "DsNsize", DS_TYPE_INT},
    {40, "DsNpointArray", DS_TYPE_POINT_ARRAY},
    {41, "DsNiconic", DS_TYPE_INT},
    {42, "DsNshortArray", DS_TYPE_SHORT_ARRAY},
    {43, "DsNgc", DS_TYPE_LONG},
    {44, "DsNwindow", DS_TYPE_LONG},
    {45, "DsNpart", DS_TYPE_LONG},
    {46, "DsNgeometry", DS_TYPE_SHORT_ARRAY},
    {47, "DsNlongArray", DS_TYPE_LONG_ARRAY},
    {48, "DsNgcMask", DS_TYPE_LONG},
    {49, "DsNinLineWith", DS_TYPE_LONG},
    {50, "DsNflags", DS_TYPE_LONG},
    {51, "DsNdevice", DS_TYPE_INT},
    {52, "DsNreturnValue", DS_TYPE_LONG},
    {53, "DsNmenu", DS_TYPE_LONG},
    {54, "DsNmenuItem", DS_TYPE_LONG},
    {55, "DsNprocessGroup", DS_TYPE_LONG},
    {56, "DsNtimerId", DS_TYPE_LONG},
    {57, "DsNinterval", DS_TYPE_LONG},
    {58, "DsNcontrolType", DS_TYPE_INT},
    {59, "DsNdisplay", DS_TYPE_LONG},
    {60, "DsNsubMenu", DS_TYPE_LONG},
    {61, "DsNserverType", DS_TYPE_INT},
    {62, "DsNserverVersion", DS_TYPE_STRING},
    {63, "DsNbarMenu", DS_TYPE_LONG},
    {64, "DsNframeForeground", DS_TYPE_LONG},
    {65, "DsNborderColor", DS_TYPE_LONG},
    {66, "DsNfocusColor", DS_TYPE_LONG},
    {67, "DsNobjectType", DS_TYPE_INT},
    {68, "DsNargList", DS_TYPE_ARG_LIST},
    {69, "DsNsetState", DS_TYPE_LONG},
    {70, "DsNgridX", DS_TYPE_LONG},
    {71, "DsNgridY", DS_TYPE_LONG},
    {72, "DsNgridWidth", DS_TYPE_LONG},
    {73, "DsNgridHeight", DS_TYPE_LONG},
    {74, "DsNgridStyle", DS_TYPE_LONG},
    {75, "DsNgridColor", DS_TYPE_LONG},
    {76, "DsNnumRows", DS_TYPE_LONG},
    {77, "DsNnumColumns", DS_TYPE_LONG},
    {78, "DsNshadowThickness", DS_TYPE_LONG},
    {79, "DsNshadowType", DS_TYPE_INT},
    {80, "DsNvspace", DS_TYPE_LONG},
    {81, "DsNhspace", DS_TYPE_LONG},
    {82, "DsNfixedDimension", DS_TYPE_LONG},
    {83, "DsNpacking", DS_TYPE_LONG},
    {84, "DsNeditable", DS_TYPE_LONG},
    {85, "DsNmaxLength", DS_TYPE_LONG},
    {86, "DsNcursorPosition", DS_TYPE_LONG},
    {87, "DsNitemId", DS_TYPE_LONG},
    {88, "DsNrightToLeft", DS_TYPE_LONG},
    {89, "DsNspace", DS_TYPE_LONG},
    {90, "DsNitemAttr", DS_TYPE_LONG},
    {91, "DsNprevItemId", DS_TYPE_LONG},
    {92, "DsNretValue", DS_TYPE_LONG},
    {93, "DsNshowArrows", DS_TYPE_LONG},
    {94, "DsNfontSet", DS_TYPE_LONG},
    {95, "DsNbusySaving", DS_TYPE_LONG},
    {96, "DsNset", DS_TYPE_LONG},
    {97, "DsNorientation", DS_TYPE_LONG},
    {98, "DsNsliderSize", DS_TYPE_LONG},
    {99, "DsNsliderLength", DS_TYPE_LONG},
    {100, "DsNsliderValue", DS_TYPE_LONG},
    {101, "DsNmaximum", DS_TYPE_LONG},
    {102, "DsNincrement", DS_TYPE_LONG},
    {103, "DsNpageIncrement", DS_TYPE_LONG},
    {104, "DsNminimum", DS_TYPE_LONG},
    {105, "DsNfilter", DS_TYPE_STRING},
    {106, "DsNjustify", DS_TYPE_LONG},
    {107, "DsNminColumns", DS_TYPE_LONG},
    {108, "DsNmaxColumns", DS_TYPE_LONG},
    {109, "DsNminRows", DS_TYPE_LONG},
    {110, "DsNmaxRows", DS_TYPE_LONG},
    {111, "DsNminWidth", DS_TYPE_LONG},
    {112, "DsNmaxWidth", DS_TYPE_LONG},
    {113, "DsNminHeight", DS_TYPE_LONG},
    {114, "DsNmaxHeight", DS_TYPE_LONG},
    {115, "DsNrootX", DS_TYPE_LONG},
    {116, "DsNrootY", DS_TYPE_LONG},
    {117, "DsNcolorTable", DS_TYPE_LONG_ARRAY},
    {118, "DsNcolormap", DS_TYPE_LONG},
    {119, "DsNpixmap", DS_TYPE_LONG},
    {120, "DsNnumColors", DS_TYPE_LONG},
    {121, "DsNscrollBarPlacement", DS_TYPE_LONG},
    {122, "DsNvpBorderWidth", DS_TYPE_INT},
    {123, "DsNtopItem", DS_TYPE_INT},
    {124, "DsNmaxWindowSize", DS_TYPE_INT},
    {125, "DsNnumPixels", DS_TYPE_INT},
    {126, "DsNinferiorPointerCursor", DS_TYPE_LONG},
    {127, "DsNpopupChild", DS_TYPE_LONG},
    {128, "DsNeventMask", DS_TYPE_LONG},
    {129, "DsNselectedId", DS_TYPE_LONG},
    {130, "DsNtoggleBehavior", DS_TYPE_LONG},
    {131, "DsNinsensitiveImage", DS_TYPE_LONG},
    {132, "DsNinvertImage", DS_TYPE_LONG},
    {133, "DsNchildPosX", DS_TYPE_LONG},
    {134, "DsNchildPosY", DS_TYPE_LONG},
    {135, "DsNeditMode", DS_TYPE_LONG},
    {136, "DsNwordWrap", DS_TYPE_LONG},
    {137, "DsNselectionCount", DS_TYPE_LONG},
    {138, "DsNselected", DS_TYPE_LONG},
    {139, "DsNselectionArray", DS_TYPE_LONG_ARRAY},
    {140, "DsNsubObjectArray", DS_TYPE_LONG_ARRAY},
    {141, "DsNitemCount", DS_TYPE_LONG},
    {142, "DsNallowMultiSelection", DS_TYPE_INT},
    {143, "DsNgcFunction", DS_TYPE_LONG},
    {144, "DsNgcForeground", DS_TYPE_LONG},
    {145, "DsNgcBackground", DS_TYPE_LONG},
    {146, "DsNgcFillColor", DS_TYPE_LONG},
    {147, "DsNgcLineWidth", DS_TYPE_LONG},
    {148, "DsNgcLineStyle", DS_TYPE_LONG},
    {149, "DsNgcFillStyle", DS_TYPE_LONG},
    {150, "DsNgcFontSet", DS_TYPE_LONG},
    {151, "DsNgcTextStyle", DS_TYPE_LONG},
    {152, "DsNgcCapStyle", DS_TYPE_LONG},
    {153, "DsNgcJoinStyle", DS_TYPE_LONG},
    {154, "DsNfsTypeface", DS_TYPE_STRING},
    {155, "DsNfsWeight", DS_TYPE_LONG},
    {156, "DsNfsSlant", DS_TYPE_LONG},
    {157, "DsNfsHeight", DS_TYPE_LONG},
    {158, "DsNfsPoints", DS_TYPE_LONG},
    {159, "DsNfsSpacing", DS_TYPE_LONG},
    {160, "DsNfsWidth", DS_TYPE_LONG},
    {161, "DsNfsBaseline", DS_TYPE_LONG},
    {162, "DsNfsMaWidth", DS_TYPE_LONG},
    {163, "DsNkeyboardLang", DS_TYPE_LONG},
    {164, "DsNfirstSubObject", DS_TYPE_LONG},
    {165, "DsNlastSubObject", DS_TYPE_LONG},
    {166, "DsNnextSubObject", DS_TYPE_LONG},
    {167, "DsNprevSubObject", DS_TYPE_LONG},
    {168, "DsNrefSubObject", DS_TYPE_LONG},
    {169, "DsNxo", DS_TYPE_INT},
    {170, "DsNyo", DS_TYPE_INT},
    {171, "DsNxn", DS_TYPE_INT},
    {172, "DsNyn", DS_TYPE_INT},
    {173, "DsNboxX", DS_TYPE_INT},
    {174, "DsNboxY", DS_TYPE_INT},
    {175, "DsNboxWidth", DS_TYPE_INT},
    {176, "DsNboxHeight", DS_TYPE_INT},
    {177, "DsNangle", DS_TYPE_INT},
    {178, "DsNrotation", DS_TYPE_INT},
    {179, "DsNstatusArray", DS_TYPE_LONG_ARRAY},
    {180, "DsNsequence", DS_TYPE_INT},
    {181, "DsNcursorRow", DS_TYPE_INT},
    {182, "DsNcursorColumn", DS_TYPE_INT},
    {183, "DsNmarginLeft", DS_TYPE_INT},
    {184, "DsNmarginRight", DS_TYPE_INT},
    {185, "DsNmarginTop", DS_TYPE_INT},
    {186, "DsNmarginBottom", DS_TYPE_INT},
    {187, "DsNobjectName", DS_TYPE_STRING},
    {188, "DsNoinp", DS_TYPE_STRING},
    {189, "DsNoptions", DS_TYPE_STRING},
    {190, "DsNminl", DS_TYPE_INT},
    {191, "DsNmaxl", DS_TYPE_INT},
    {192, "DsNmaxbytes", DS_TYPE_INT},
    {193, "DsNnumObjectClasses", DS_TYPE_INT},
    {194, "DsNnumResources", DS_TYPE_INT},
    {195, "DsNnumSubObjectClasses", DS_TYPE_INT},
    {196, "DsNobjectClassList", DS_TYPE_LONG_ARRAY},
    {197, "DsNobjectClassName", DS_TYPE_STRING},
    {198, "DsNresourceAccessList", DS_TYPE_LONG_ARRAY},
    {199, "DsNresourceList", DS_TYPE_LONG_ARRAY},
    {200, "DsNresourceName", DS_TYPE_STRING},
    {201, "DsNresourceType", DS_TYPE_INT},
    {202, "DsNsubObjectClass", DS_TYPE_INT},
    {203, "DsNsubObjectClassList", DS_TYPE_LONG_ARRAY},
    {204, "DsNsubObjectClassName", DS_TYPE_STRING},
    {205, "DsNnumEvents", DS_TYPE_INT},
    {206, "DsNeventList", DS_TYPE_LONG_ARRAY},
    {207, "DsNeventName", DS_TYPE_STRING},
    {208, "DsNeventMaskName", DS_TYPE_STRING},
    {209, "DsNclassId", DS_TYPE_STRING},
    {210, "DsNprogId", DS_TYPE_STRING},
    {211, "DsNmultiInstance", DS_TYPE_INT},
    {212, "DsNappName", DS_TYPE_STRING},
    {213, "DsNdocName", DS_TYPE_STRING},
    {214, "DsNoleNotify", DS_TYPE_INT},
    {215, "DsNnativeData", DS_TYPE_DATA},
    {216, "DsNobjectList", DS_TYPE_LONG_ARRAY},
    {217, "DsNmodified", DS_TYPE_LONG},
    {218, "DsNverb", DS_TYPE_LONG},
    {219, "DsNerror", DS_TYPE_LONG},
    {220, "DsNdllName", DS_TYPE_STRING},
    {221, "DsNfunctionCall", DS_TYPE_STRING},
    {222, "DsNreturnString", DS_TYPE_STRING},
    {223, "DsNformat", DS_TYPE_LONG},
    {224, "DsNdialog", DS_TYPE_LONG},
    {225, "DsNresizable", DS_TYPE_LONG},
    {226, "DsNmodal", DS_TYPE_LONG},
    {227, "DsNinsideParent", DS_TYPE_LONG},
    {228, "DsNmoveFocus", DS_TYPE_LONG},
    {229, "DsNtabSelected", DS_TYPE_LONG},
    {230, "DsNclose", DS_TYPE_LONG},
    {231, "DsNsuperiorPointerCursor", DS_TYPE_LONG},
    {232, "DsNmenuData", DS_TYPE_DATA},
    {233, "DsNcommandList", DS_TYPE_LONG_ARRAY},
    {234, "DsNrefCommand", DS_TYPE_LONG},
    {235, "DsNfunction", DS_TYPE_LONG},
    {236, "DsNtemplate", DS_TYPE_LONG},
    {237, "DsNimageList", DS_TYPE_LONG_ARRAY},
    {238, "DsNstateList", DS_TYPE_LONG_ARRAY},
    {239, "DsNcommandLine", DS_TYPE_STRING},
    {240, "DsNdirectory", DS_TYPE_STRING},
    {241, "DsNstdin", DS_TYPE_STRING},
    {242, "DsNstdout", DS_TYPE_STRING},
    {243, "DsNstderr", DS_TYPE_STRING},
    {244, "DsNstatus", DS_TYPE_LONG},
    {245, "DsNexitCode", DS_TYPE_LONG},
    {246, "DsNfileName", DS_TYPE_STRING},
    {247, "DsNcreateMode", DS_TYPE_LONG},
    {248, "DsNaccessMode", DS_TYPE_LONG},
    {249, "DsNreadSize", DS_TYPE_LONG},
    {250, "DsNenabled", DS_TYPE_LONG},
    {251, "DsNwindowName", DS_TYPE_STRING},
    {252, "DsNreason", DS_TYPE_LONG},
    {253, "DsNfreezeColumns", DS_TYPE_LONG},
    {254, "DsNrowHeader", DS_TYPE_LONG},
    {255, "DsNcolHeader", DS_TYPE_LONG},
    {256, "DsNrange", DS_TYPE_LONG_ARRAY},
    {257, "DsNcolWidth", DS_TYPE_LONG_ARRAY},
    {258, "DsNcontrol", DS_TYPE_LONG},
    {259, "DsNenum", DS_TYPE_STRING},
    {260, "DsNrowHeight", DS_TYPE_LONG_ARRAY},
    {261, "DsNmultiLine", DS_TYPE_LONG},
    {262, "DsNpasswordField", DS_TYPE_LONG},
    {263, "DsNzoom", DS_TYPE_LONG},
    {264, "DsNfixedWidth", DS_TYPE_LONG},
    {265, "DsNfixedHeight", DS_TYPE_LONG},
    {266, "DsNcommandStrings", DS_TYPE_DATA},
    {267, "DsNdockable", DS_TYPE_LONG},
    {268, "DsNgravity", DS_TYPE_LONG},
    {269, "DsNtypeList", DS_TYPE_LONG_ARRAY},
    {270, "DsNbuttonState", DS_TYPE_LONG},
    {271, "DsNbutton", DS_TYPE_LONG},
    {272, "DsNstatusInd", DS_TYPE_LONG},
    {273, "DsNstatusLength", DS_TYPE_LONG_ARRAY},
    {274, "DsNstatusText", DS_TYPE_STRING},
    {275, "DsNstatusPane", DS_TYPE_LONG},
    {276, "DsNtickStyle", DS_TYPE_LONG},
    {277, "DsNtickFreq", DS_TYPE_LONG},
    {278, "DsNblockMode", DS_TYPE_LONG},
    {279, "DsNgridType", DS_TYPE_LONG},
    {280, "DsNreturnCall", DS_TYPE_DATA},
    {281, "DsNappendMode", DS_TYPE_LONG},
    {282, "DsNhelpType", DS_TYPE_LONG},
    {283, "DsNgridEnableSelection", DS_TYPE_LONG},
    {284, "DsNtoolTip", DS_TYPE_STRING},
    {285, "DsNgridSetState", DS_TYPE_LONG},
    {286, "DsNstartHelpMode", DS_TYPE_LONG},
    {287, "DsNminWindowSize", DS_TYPE_LONG},
    {288, "DsNbinaryMode", DS_TYPE_LONG},
    {289, "DsNnumSets", DS_TYPE_LONG},
    {290, "DsNthisSet", DS_TYPE_LONG},
    {291, "DsNnumPoints", DS_TYPE_LONG},
    {292, "DsNthisPoint", DS_TYPE_LONG},
    {293, "DsNgraphData", DS_TYPE_LONG_ARRAY},
    {294, "DsNextraData", DS_TYPE_LONG_ARRAY},
    {295, "DsNgraphType", DS_TYPE_LONG},
    {296, "DsNgraphStyle", DS_TYPE_LONG},
    {297, "DsNdrawMode", DS_TYPE_LONG},
    {298, "DsNgridLineStyle", DS_TYPE_LONG},
    {299, "DsNgraphTitle", DS_TYPE_STRING},
    {300, "DsNleftTitle", DS_TYPE_STRING},
    {301, "DsNleftTitleStyle", DS_TYPE_LONG},
    {302, "DsNrightTitle", DS_TYPE_STRING},
    {303, "DsNrightTitleStyle", DS_TYPE_LONG},
    {304, "DsNbottomTitle", DS_TYPE_STRING},
    {305, "DsNlabels", DS_TYPE_LONG},
    {306, "DsNlabelStyle", DS_TYPE_LONG},
    {307, "DsNlabelEvery", DS_TYPE_LONG},
    {308, "DsNlabelText", DS_TYPE_DATA},
    {309, "DsNyLabelText", DS_TYPE_DATA},
    {310, "DsNzLabelText", DS_TYPE_DATA},
    {311, "DsNlegendPos", DS_TYPE_LONG},
    {312, "DsNlegendSize", DS_TYPE_LONG},
    {313, "DsNlegendStyle", DS_TYPE_LONG},
    {314, "DsNlegendText", DS_TYPE_DATA},
    {315, "DsNlineStats", DS_TYPE_LONG},
    {316, "DsNbackgroundStyle", DS_TYPE_LONG},
    {317, "DsNbackgroundColor", DS_TYPE_LONG},
    {318, "DsNbackgroundUse", DS_TYPE_LONG},
    {319, "DsNforegroundColor", DS_TYPE_LONG},
    {320, "DsNforegroundUse", DS_TYPE_LONG},
    {321, "DsNelevation", DS_TYPE_LONG},
    {322, "DsNtrue3D", DS_TYPE_LONG},
    {323, "DsNperspective", DS_TYPE_LONG},
    {324, "DsNgridFooter", DS_TYPE_LONG},
    {325, "DsNcmdStateList", DS_TYPE_LONG_ARRAY},
    {326, "DsNclipDataType", DS_TYPE_LONG},
    {327, "DsNfieldData", DS_TYPE_DATA},
    {328, "DsNstringArray", DS_TYPE_DATA},
    {329, "DsNhelpButton", DS_TYPE_LONG},
    {330, "DsNtreeData", DS_TYPE_DATA},
    {331, "DsNoffset", DS_TYPE_LONG},
    {332, "DsNconvertSoftReturn", DS_TYPE_LONG},
    {333, "DsNeventReasonMask", DS_TYPE_LONG},
    {334, "DsNhighlightSelection", DS_TYPE_LONG},
    {335, "DsNvisible", DS_TYPE_LONG},
    {336, "DsNpageMode", DS_TYPE_LONG},
    {337, "DsNsynchronized", DS_TYPE_LONG},
    {338, "DsNextendedEvents", DS_TYPE_LONG},
    {339, "DsNpopupMenu", DS_TYPE_LONG},
    {340, "DsNbuttons", DS_TYPE_LONG_ARRAY},
    {341, "DsNdefaultButton", DS_TYPE_LONG},
    {342, "DsNbuttonNames", DS_TYPE_STRING},
    {343, "DsNcompany", DS_TYPE_LONG},
    {344, "DsNtable", DS_TYPE_STRING},
    {345, "DsNdragNames", DS_TYPE_STRING},
    {346, "DsNdefaultFileExtension", DS_TYPE_STRING},
    {347, "DsNdialogType", DS_TYPE_LONG},
    {348, "DsNfileFilter", DS_TYPE_STRING},
    {349, "DsNfileIndex", DS_TYPE_LONG},
    {350, "DsNfileNameArray", DS_TYPE_DATA},
    {351, "DsNsession", DS_TYPE_STRING},
    {352, "DsNquery", DS_TYPE_STRING},
    {353, "DsNaction", DS_TYPE_LONG},
    {354, "DsNindexBased", DS_TYPE_LONG},
    {355, "DsNfunctionCallVoid", DS_TYPE_DATA},
    {356, "DsNanchor", DS_TYPE_LONG},
    {357, "DsNdialogTitle", DS_TYPE_STRING},
    {358, "DsNfileCount", DS_TYPE_LONG},
    {359, "DsNfileFilterIndex", DS_TYPE_LONG},
    {360, "DsNurlDetection", DS_TYPE_LONG},
    {361, "DsNdateTimeStyle", DS_TYPE_LONG},
    {362, "DsNdateTimeOptions", DS_TYPE_LONG},
    {363, "DsNdateTimeFormat", DS_TYPE_STRING},
    {364, "DsNtoday", DS_TYPE_STRING},
    {365, "DsNenumArray", DS_TYPE_DATA},
    {366, "DsNdbFieldType", DS_TYPE_LONG_ARRAY},
    {367, "DsNdbFieldValue", DS_TYPE_LONG_ARRAY},
};
// Rows 0 to 367 make a count of 368. The range test in ds_attribute_row and the loop in
// DsCheckAttributeTypeTable both end at this count, so equality keeps them inside the array and
// leaves no row unchecked.
static_assert(std::size(kAttributes) == kDsAttributeCount);

// Ties an event kind, which is a running number, to its bit in an event mask, which is a separate
// numbering. Both names sit in the same row, so one index serves all three event lookups.
struct EventRow {
    int32_t kind;
    std::string_view name;
    // A single bit, or 0 for a kind that has none, such as DsNclientMessage. The type has to be
    // unsigned: DsNnavigatorEvent uses the top bit, 0x80000000, which does not fit an int32_t.
    uint32_t mask;
    // This cannot be built from `name` by adding a suffix: DsNcheckBoxSelect goes with
    // DsNcheckBoxMask, and the kinds without a bit share DsNnoEventMask.
    std::string_view mask_name;
};

// The mask must be read from the row, as no single shift of the kind gives it. Kinds 1 to 12 use
// bit kind - 1, so DsNkeyPress (4) has 0x8. Kinds 21 to 33 use bit kind - 3, so DsNsliderSelect
// (21) has 0x40000. Others stand apart: DsNchangeFocus (20) has 0x1000 and DsNioEvent (34) has
// 0x20000. No bit occurs twice, so masks can be ORed together and told apart again; a new event
// must not reuse one.
constexpr EventRow kEvents[] = {
    {0, "unknown event type 0", 0, "DsNnoEventMask"},
    {1, "DsNbuttonPress", 0x1, "DsNbuttonPressMask"},
    {2, "DsNbuttonRelease", 0x2, "DsNbuttonReleaseMask"},
    {3, "DsNmotionNotify", 0x4, "DsNmotionNotifyMask"},
    {4, "DsNkeyPress", 0x8, "DsNkeyPressMask"},
    {5, "DsNmoveWindow", 0x10, "DsNmoveWindowMask"},
    {6, "DsNresizeWindow", 0x20, "DsNresizeWindowMask"},
    {7, "DsNmenuSelect", 0x40, "DsNmenuSelectMask"},
    {8, "DsNfieldSelect", 0x80, "DsNfieldSelectMask"},
    {9, "DsNscrollbarSelect", 0x100, "DsNscrollbarSelectMask"},
    {10, "DsNenterNotify", 0x200, "DsNenterNotifyMask"},
    {11, "DsNleaveNotify", 0x400, "DsNleaveNotifyMask"},
    {12, "DsNsetFocus", 0x800, "DsNsetFocusMask"},
    {13, "DsNoptionSelect", 0, "DsNnoEventMask"},
    {14, "DsNbuttonDPress", 0x2000, "DsNbuttonDPressMask"},
    {15, "DsNclientMessage", 0, "DsNnoEventMask"},
    {16, "DsNtimerEvent", 0x4000, "DsNtimerEventMask"},
    {17, "DsNbuttonSelect", 0x8000, "DsNbuttonSelectMask"},
    {18, "DsNbucketMessage", 0, "DsNnoEventMask"},
    {19, "DsNprocess", 0, "DsNnoEventMask"},
    {20, "DsNchangeFocus", 0x1000, "DsNchangeFocusMask"},
    {21, "DsNsliderSelect", 0x40000, "DsNsliderSelectMask"},
    {22, "DsNcheckBoxSelect", 0x80000, "DsNcheckBoxMask"},
    {23, "DsNlistBoxSelect", 0x100000, "DsNlistBoxMask"},
    {24, "DsNradioBoxSelect", 0x200000, "DsNradioBoxMask"},
    {25, "DsNarmButton", 0x400000, "DsNarmButtonMask"},
    {26, "DsNdisarmButton", 0x800000, "DsNdisarmButtonMask"},
    {27, "DsNoleEvent", 0x1000000, "DsNoleEventMask"},
    {28, "DsNtermination", 0x2000000, "DsNterminationMask"},
    {29, "DsNgridEvent", 0x4000000, "DsNgridEventMask"},
    {30, "DsNDLLEvent", 0x8000000, "DsNDLLEventMask"},
    {31, "DsNtabSelect", 0x10000000, "DsNtabSelectMask"},
    {32, "DsNhelpEvent", 0x20000000, "DsNhelpEventMask"},
    {33, "DsNtreeSelect", 0x40000000, "DsNtreeSelectMask"},
    {34, "DsNioEvent", 0x20000, "DsNioEventMask"},
    {35, "DsNnavigatorEvent", 0x80000000, "DsNnavigatorEventMask"},
    {36, "DsNxmaRequestEvent", 0, "DsNnoEventMask"},
    {37, "DsNchannelEvent", 0, "DsNnoEventMask"},
};
// Guards all three event lookups at once, because they share the range test in event_kind_valid.
static_assert(std::size(kEvents) == kDsEventKindCount);

// `function` is the name to put into the report. The text is passed through "%s", so a percent
// sign in it would not be taken as a conversion.
void report_interr(const char* function) {
    ds_report(__FILE__, __LINE__, function, kDsLevelError, "%s", ds_text(DS_INTERR));
}

// The common gate of the event lookups: a refused kind is reported here, and each caller then
// returns its own fallback without touching the table. Kind 0 passes, unlike attribute 0 and
// object class 0, and gives the name stored in its row without a report. With 38 rows, 37 is the
// last kind accepted; 38 and -1 are refused.
bool event_kind_valid(int32_t kind) {
    if (kind >= 0 && kind < kDsEventKindCount) return true;
    DS_REPORT("DsEventTypeName", kDsLevelError, "%s", ds_text(DS_EVTTABLECORRUPT));
    return false;
}

}  // namespace

// Returns 1 when each row stands at its own number, and 0 at the first that does not, so one call
// makes at most one report. DsMessageName does not repeat this comparison and depends on it having
// passed.
int DsCheckMessageTypeTable() {
    for (size_t i = 0; i < std::size(kMessageTypes); ++i) {
        // If rows 5 and 6 were swapped, the loop would stop at i = 5, where the number found is 6.
        // Without this test type 5 would be shown as "CreateMainWindow" instead of
        // "DestroyWindow".
        if (kMessageTypes[i].number != static_cast<int32_t>(i)) {
            report_interr("DsCheckMessageTypeTable");
            return 0;
        }
    }
    return 1;
}

// Does more than check: it also empties bit maps of the shared link. It belongs before the first
// request is built, since a later call would wipe whatever bits the request and the reply hold by
// then.
int DsCheckAttributeTypeTable() {
    // The two bit maps are cleared for the first request and the first reply.
    DsLink& link = ds_link();
    // Clearing comes before the loop, so the maps are empty even when a misplaced row makes the
    // function return 0.
    link.request.set_map.reset();
    link.received.reset();
    // Starts at 0 although lookups accept ids from 1 only: the placeholder row is what puts id 1
    // at index 1, so it has to be in its place too.
    for (int32_t id = 0; id < kDsAttributeCount; ++id) {
        if (kAttributes[id].id != id) {
            report_interr("DsCheckAttributeTypeTable");
            return 0;
        }
    }
    return 1;
}

// The same comparison for class numbers, again ending at the first mismatch. A misplaced row here
// would spoil two lookups, the names of objects and the names of sub-objects taken from this
// table.
int DsCheckObjectTypeTable() {
    for (size_t i = 0; i < std::size(kObjectClasses); ++i) {
        if (kObjectClasses[i].number != static_cast<int32_t>(i)) {
            report_interr("DsCheckObjectTypeTable");
            return 0;
        }
    }
    return 1;
}

// A misplaced row would do more than show a wrong name. DsEventMaskValue reads the same row, so a
// caller would get the mask bit of another event.
int DsCheckEventTable() {
    for (size_t i = 0; i < std::size(kEvents); ++i) {
        if (kEvents[i].kind != static_cast<int32_t>(i)) {
            report_interr("DsCheckAttributeTypeTable");
            return 0;
        }
    }
    return 1;
}

// Runs the checks in this order and stops at the first that fails, so later tables are not
// examined. The attribute check comes second, which means that a failure in the message table
// leaves the link's bit maps uncleared. After false a caller cannot count on empty maps.
bool ds_check_tables() {
    return DsCheckMessageTypeTable() && DsCheckAttributeTypeTable() && DsCheckObjectTypeTable() && DsCheckEventTable();
}

// The range starts at 0, because type 0 is a real message: 0 gives "InitServer" and 42 gives
// "XmaReply". From 43 up, and for negative types, the result is the fallback text, so callers
// always get something they can print.
std::string_view DsMessageName(int32_t type) {
    if (type >= 0 && type < kDsMessageTypeCount) return kMessageTypes[type].name;
    DS_REPORT("DsMessageName", kDsLevelError, "%s", ds_text(DS_MESSTBLECORRUPT));
    return "unknown message type";
}

// The range-checked way to a row, used by the name and the type lookup alike. It returns null for
// 0, for negative ids and from 368 up, and reports nothing itself, so a caller may probe an id
// without raising an error. The pointer leads into the constant table: it stays valid for the
// whole run and is not the caller's to free.
const DsAttributeRow* ds_attribute_row(int32_t id) {
    // Row 0, DsNnone, is passed over on purpose: an attribute id of 0 is reported as unknown.
    return id >= 1 && id < kDsAttributeCount ? &kAttributes[id] : nullptr;
}

std::string_view DsAttributeName(int32_t id) {
    if (const DsAttributeRow* const row = ds_attribute_row(id)) return row->name;
    // The message text is itself the format here, with `id` as its argument, so the text behind
    // DS_UNKNOWNATTR must contain one conversion that fits an int32_t. DsDataTypeOfAttribute
    // depends on the same text in the same way.
    DS_REPORT("DsAttributeName", kDsLevelError, ds_text(DS_UNKNOWNATTR), id);
    return "unknown attribute type";
}

// Id 14, DsNname, gives DS_TYPE_STRING, and id 28, DsNproperties, gives DS_TYPE_LONG_ARRAY. Id 0
// counts as unknown even though its row holds a type.
DsDataType DsDataTypeOfAttribute(int32_t id) {
    if (const DsAttributeRow* const row = ds_attribute_row(id)) return row->type;
    DS_REPORT("DsDataTypeOfAttribute", kDsLevelError, ds_text(DS_UNKNOWNATTR), id);
    // No row of the table carries DS_TYPE_NONE, so this result stands for an unknown id alone.
    return DS_TYPE_NONE;
}

// Class 0 is refused although it has a row: DsObjectTypeName(0) reports an error and returns the
// fallback, while 1 gives "DsCshellWindow" and 65 gives "DsCheaderBar".
std::string_view DsObjectTypeName(int32_t object_class) {
    if (object_class >= 1 && object_class < kDsObjectClassCount) return kObjectClasses[object_class].name;
    // As with attributes, the text serves as the format and must take the class number as its one
    // argument.
    DS_REPORT("DsObjectTypeName", kDsLevelError, ds_text(DS_UNKNOWNOBJ), object_class);
    return "unknown object type";
}

// A sub-object number means something only together with the class of its parent, which decides
// whether it is read as a graphic part kind, as an object class or as the fixed value 1. So 1 is
// "DsCgpText" under DsCgwindow, "DsCaccelerator" under DsCacceleratorTable and "DsClistBoxItem"
// under DsClistBox. A pair that fits no case gets the fallback text without an error report,
// unlike in DsObjectTypeName.
std::string_view DsSubObjectTypeName(int32_t parent_class, int32_t sub_class) {
    switch (parent_class) {
        case DsCgwindow:
            // Kind 0 is accepted, as it has a name of its own. Both bounds are needed because
            // `sub_class` is signed and has not been tested before it is used as an index.
            if (sub_class >= 0 && sub_class < kDsGraphicPartKindCount) return kGraphicParts[sub_class];
            break;
        case DsCbarMenu:
        case DsCpopupMenu:
        case DsCpulldownMenu:
            // Under the three menu classes just these entries are named; another object class,
            // even one with a row in kObjectClasses, ends at the fallback. The comparison also
            // limits the index to three known constants, so no range test is needed.
            if (sub_class == DsCcascadeButton || sub_class == DsCmenuButton || sub_class == DsCmenuCheckBox) {
                return kObjectClasses[sub_class].name;
            }
            break;
        case DsCacceleratorTable:
            if (sub_class == 1) return "DsCaccelerator";
            break;
        case DsCspeedBar:
            // A speed bar has one kind of entry, numbered by its object class and not by 1 as in a
            // list box.
            if (sub_class == DsCspeedBarButton) return kObjectClasses[sub_class].name;
            break;
        case DsClistBox:
        case DsCcomBox:
        case DsCdDComBox:
        case DsCdDListBox:
            // The four list and combo classes share one kind of item, so a further class of that
            // sort needs only another case label above.
            if (sub_class == 1) return "DsClistBoxItem";
            break;
        default: break;
    }
    // Reached by an unknown parent as well as by a known parent with a number it does not have, so
    // the text does not tell which of the two was wrong.
    return "unknown subobject type";
}

// The gate is evaluated first, so the table is indexed only with a kind in range. Kind 4 gives
// "DsNkeyPress"; kind 0 gives the stored text "unknown event type 0", which differs from the
// fallback for a refused kind.
std::string_view DsEventTypeName(int32_t kind) {
    return event_kind_valid(kind) ? kEvents[kind].name : "unknown event type";
}

// The result does not lead back to one kind, since those without a mask bit, such as 13 and 15,
// all give "DsNnoEventMask".
std::string_view DsEventMaskName(int32_t kind) {
    return event_kind_valid(kind) ? kEvents[kind].mask_name : "unknown event mask";
}

// 0 has two meanings: the kind is out of range, which is reported, or it is known but has no bit,
// such as DsNprocess (19), which is not. ORing a 0 into a mask changes nothing, but testing a mask
// against it fails for every mask, so such kinds cannot be filtered that way.
uint32_t DsEventMaskValue(int32_t kind) {
    return event_kind_valid(kind) ? kEvents[kind].mask : 0;
}

}  // namespace tarv

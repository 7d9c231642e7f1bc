/*
 * Exercises the named-variable sets, the resource slots, the output state and the render context.
 * Variable sets form a chain: a typed lookup that misses in a set goes on to its parent, and the
 * root creates the variable if nobody has it. The tests keep two things apart, the names a set has
 * entries for and the variables it owns, because a lookup can add an entry without ownership and a
 * removal drops an entry without giving up ownership. Every test builds its own objects, so the
 * tests share no state.
 */
#include <gtest/gtest.h>

#include "base/object/Error.h"
#include "render3d/RenderContext.h"
#include "render3d/Variables.h"

namespace {

using m3d::CVariables;
using peru::P;

TEST(Variables, TypedLookupCreatesOnceInARootSet) {
    P<CVariables> set = peru::makeObject<CVariables>();
    EXPECT_FALSE(set->hasVariable("x"));
    P<m3d::IFloatVariable> x = set->getFloat("x");
    ASSERT_TRUE(x);
    EXPECT_STREQ(x->getName(), "x");
    EXPECT_EQ(*x->getValue(), 0.0f);
    // The second lookup has to return the same object and leave the owned count at 1. If it
    // created a new variable, values set through the earlier pointer would be lost to later
    // readers.
    EXPECT_EQ(set->getFloat("x").get(), x.get());
    EXPECT_EQ(set->getOwnedCount(), 1u);
}

TEST(Variables, LookupThroughTheParentCreatesInTheRoot) {
    P<CVariables> a = peru::makeObject<CVariables>();
    P<CVariables> b = peru::makeObject<CVariables>(a.get());
    P<m3d::IFloatVariable> x = b->getFloat("x");
    x->setValue(2.5f);
    EXPECT_EQ(b->getOwnedCount(), 0u);
    EXPECT_EQ(a->getOwnedCount(), 1u);
    // The cast makes both sides pointers to the same base, since one object can have different
    // addresses through different interfaces.
    EXPECT_EQ(a->findOwnVariable("x"), static_cast<m3d::IVariable*>(x.get()));
    // The lookup entered the name in B, though B holds nothing for it.
    EXPECT_TRUE(b->hasVariable("x"));
    EXPECT_EQ(b->findOwnVariable("x"), nullptr);
    EXPECT_EQ(b->getVariable("x").get(), static_cast<m3d::IVariable*>(x.get()));
    EXPECT_EQ(*b->getFloat("x")->getValue(), 2.5f);
}

TEST(Variables, ChildHidesTheParentsVariable) {
    P<CVariables> a = peru::makeObject<CVariables>();
    P<CVariables> b = peru::makeObject<CVariables>(a.get());
    a->getFloat("x")->setValue(1.0f);
    // Creating acts on this set alone and ignores the parent, whereas getFloat here would have
    // returned the parent's variable. Both now hold an "x", 1 in the parent and 2 in the child,
    // and each set reads its own.
    b->createFloat("x")->setValue(2.0f);
    EXPECT_EQ(*b->getFloat("x")->getValue(), 2.0f);
    EXPECT_EQ(*a->getFloat("x")->getValue(), 1.0f);
    b->removeVariable("x");
    // This has to be asked before the next getFloat, because that lookup enters the name in the
    // child again. The lookup then falls through to the parent and reads 1, not the removed 2.
    EXPECT_FALSE(b->hasVariable("x"));
    EXPECT_EQ(*b->getFloat("x")->getValue(), 1.0f);
    EXPECT_EQ(b->getOwnedCount(), 1u);  // removing keeps it owned
}

TEST(Variables, CreatingAgainReplacesTheEntryAndKeepsTheFirst) {
    P<CVariables> set = peru::makeObject<CVariables>();
    P<m3d::IFloatVariable> first = set->createFloat("x");
    P<m3d::IFloatVariable> second = set->createFloat("x");
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(set->getFloat("x").get(), second.get());
    EXPECT_EQ(set->getOwnedCount(), 2u);
    // The two references are the test's own pointer and the set's. The count belongs to CObject,
    // which the interface does not expose, hence the dynamic_cast.
    EXPECT_EQ(dynamic_cast<peru::CObject*>(first.get())->getRefCount(), 2);  // the set still owns it
}

TEST(Variables, LookupOfAnotherTypeReplacesTheEntryInARoot) {
    P<CVariables> set = peru::makeObject<CVariables>();
    P<m3d::IIntVariable> asInt = set->createInt("x");
    asInt->setValue(3);
    // A root has no parent to ask, so an entry of the wrong type gives way to a new float
    // variable. The integer variable lives on with its value 3 for whoever still holds it, but the
    // name no longer leads to it, not even in an untyped lookup.
    P<m3d::IFloatVariable> asFloat = set->getFloat("x");
    ASSERT_TRUE(asFloat);
    EXPECT_EQ(set->getVariable("x").get(), static_cast<m3d::IVariable*>(asFloat.get()));
    EXPECT_EQ(set->getFloat("x").get(), asFloat.get());
    EXPECT_EQ(*asInt->getValue(), 3);
}

TEST(Variables, MatrixAndVectorValuesCopyIn) {
    P<CVariables> set = peru::makeObject<CVariables>();
    P<m3d::IMatrixVariable> m = set->getMatrix("m");
    EXPECT_EQ(*m->getValue(), ttm::TMatrix44f());
    // The argument is a temporary that dies with this statement, so reading it back later depends
    // on the variable having copied it. The x offset of a translation sits in row 0, column 3,
    // which is why element (0, 3) must be 1.
    m->setValue(ttm::makeTranslation(1, 2, 3));
    EXPECT_EQ((*set->getMatrix("m")->getValue())(0, 3), 1.0f);
    const m3d::IMatrixVariable& constM = *m;
    EXPECT_EQ(constM.getValue(), m->getValue());
    P<m3d::IVectorVariable> v = set->getVector("v");
    v->setValue(ttm::makeVector(1, 2, 3, 4));
    EXPECT_EQ((*set->getVector("v")->getValue())[3], 4.0f);
    // An untyped lookup has no type to create, so a miss returns null. It still enters the name,
    // and hasVariable answers true from then on; code that wants to know whether a variable exists
    // must ask before it looks up.
    EXPECT_EQ(set->getVariable("nothing").get(), nullptr);
    EXPECT_TRUE(set->hasVariable("nothing"));
}

TEST(Resources, NewResourcesAreEmptyWithLinearFilters) {
    P<m3d::CResources> resources = peru::makeObject<m3d::CResources>();
    EXPECT_FALSE(resources->getIndexBuffer());
    for (int i = 0; i < m3d::kResourceSlotCount; ++i) {
        EXPECT_EQ(resources->getTextureFilter(i), 3);
        EXPECT_FALSE(resources->getTexture(i));
        EXPECT_FALSE(resources->getVertexStream(i));
        EXPECT_EQ(resources->getStreamName(i), nullptr);
    }
    // Slot 15 is the last valid one.
    resources->setStreamName(15, "vertex.xyz");
    resources->setTextureFilter(0, 7);
    EXPECT_STREQ(resources->getStreamName(15), "vertex.xyz");
    EXPECT_EQ(resources->getTextureFilter(0), 7);
}

TEST(Resources, IndexOutsideTheSlotsIsRefused) {
    P<m3d::CResources> resources = peru::makeObject<m3d::CResources>();
    // The valid slots are 0 to 15, so -1 and 16 are the nearest values on either side. Setters
    // must check the index even when the value is null or 0.
    for (int index : {-1, 16, 1000}) {
        EXPECT_THROW(resources->getTexture(index), peru::CInvalidArgError);
        EXPECT_THROW(resources->setTexture(index, nullptr), peru::CInvalidArgError);
        EXPECT_THROW(resources->getTextureFilter(index), peru::CInvalidArgError);
        EXPECT_THROW(resources->setTextureFilter(index, 0), peru::CInvalidArgError);
        EXPECT_THROW(resources->getVertexStream(index), peru::CInvalidArgError);
        EXPECT_THROW(resources->setVertexStream(index, nullptr), peru::CInvalidArgError);
        EXPECT_THROW(resources->getStreamName(index), peru::CInvalidArgError);
        EXPECT_THROW(resources->setStreamName(index, "vertex.xyz"), peru::CInvalidArgError);
    }
}

TEST(OutputParams, DefaultsAndAssign) {
    P<m3d::COutputParams> params = peru::makeObject<m3d::COutputParams>();
    EXPECT_TRUE(params->getDepthTest());
    EXPECT_FALSE(params->getAlphaBlend());
    EXPECT_EQ(params->getSourceBlend(), 4);
    EXPECT_EQ(params->getDestinationBlend(), 3);

    P<m3d::COutputParams> other = peru::makeObject<m3d::COutputParams>();
    other->setDepthTest(false);
    other->setAlphaBlend(true);
    other->setSourceBlend(m3d::kBlendSourceAlpha);
    other->setDestinationBlend(m3d::kBlendInverseSourceAlpha);
    // All four fields of the source differ from the defaults (false for true, true for false, 0
    // for 4, 1 for 3), so a field that assign left out would show up below.
    params->assign(other.get());
    EXPECT_FALSE(params->getDepthTest());
    EXPECT_TRUE(params->getAlphaBlend());
    EXPECT_EQ(params->getSourceBlend(), 0);
    EXPECT_EQ(params->getDestinationBlend(), 1);
}

TEST(RenderContext, OwnsItsPartsAndChainsItsVariables) {
    P<CVariables> parent = peru::makeObject<CVariables>();
    parent->getFloat("shared")->setValue(4.0f);
    P<m3d::CRenderContext> context = peru::makeObject<m3d::CRenderContext>(parent.get());
    EXPECT_EQ(context->getPrimitiveType(), m3d::kPointList);
    EXPECT_EQ(*context->getVariables()->getFloat("shared")->getValue(), 4.0f);
    // The context hands out its variables through an interface; find leads back to the CVariables
    // object, where the parent can be read.
    EXPECT_EQ(CVariables::find(context->getVariables().get())->getParent(), parent.get());

    P<m3d::COutputParams> blend = peru::makeObject<m3d::COutputParams>();
    blend->setAlphaBlend(true);
    // The context takes over the state, not the object: the blend flag arrives, yet
    // getOutputParams returns a different pointer.
    context->setOutputParams(blend.get());
    EXPECT_TRUE(context->getOutputParams()->getAlphaBlend());
    EXPECT_NE(context->getOutputParams().get(), static_cast<m3d::IOutputParams*>(blend.get()));
    context->setPrimitiveType(m3d::kTriangleStrip);
    EXPECT_EQ(context->getPrimitiveType(), 3);
    EXPECT_FALSE(context->getShaderProgram());
}

}  // namespace

// A quad tree of square x/z regions. Insertion and visiting rules are fixed here; every geometric
// question is asked of a policy object P (IsContained, IsOverlapped, ResolveOverlap, MakeContainer,
// WhichChild, IsIntersecting, DoIt, DestroyData). A node's object contains, in x and z, the objects of
// its whole subtree. The tree owns its nodes and the objects in them.
#pragma once
#include "Common/rqnew.h"
#include "base/x_types.h"

template <class T, class P> class CQuadTree {
  public:
    explicit CQuadTree(T paramData) : m_Data(paramData), m_Children{nullptr, nullptr, nullptr, nullptr} {}
    CQuadTree(const CQuadTree&) = delete;
    CQuadTree& operator=(const CQuadTree&) = delete;

    void setLocal(T paramData) { m_Data = paramData; }

    // A new childless node for paramData, inserted below this node.
    u8 Add(T paramData, P& refOperate) {
        CQuadTree* n = new CQuadTree(paramData);
        setFileAndLine(n, __FILE__, __LINE__);
        if (!n) return 0;
        return Add(n, refOperate);
    }

    // Inserts pCQT (with or without a subtree). This node stays in place, so the root never changes
    // identity: a newcomer that contains this node's object swaps objects with it.
    u8 Add(CQuadTree* pCQT, P& refOperate) {
        if (refOperate.IsContained(m_Data, pCQT->m_Data)) return AddContained(pCQT, refOperate);
        if (refOperate.IsContained(pCQT->m_Data, m_Data)) {
            T larger = pCQT->m_Data;
            pCQT->m_Data = m_Data;
            m_Data = larger;
            // The newcomer's own subtree lay under the larger object: it is added again below it.
            CQuadTree* own[4];
            for (int i = 0; i < 4; ++i) {
                own[i] = pCQT->m_Children[i];
                pCQT->m_Children[i] = m_Children[i];
                m_Children[i] = nullptr;
            }
            u8 r = AddContained(pCQT, refOperate);
            for (CQuadTree* c : own)
                if (c) r = Add(c, refOperate);
            return r;
        }
        return AddAtThisLevel(pCQT, refOperate);
    }

    // pCQT's object lies inside this node's object.
    u8 AddContained(CQuadTree* pCQT, P& refOperate) {
        const s32 k = refOperate.WhichChild(m_Data, pCQT->m_Data) & 3;
        if (!m_Children[k]) {
            m_Children[k] = pCQT;
            return 1;
        }
        return m_Children[k]->Add(pCQT, refOperate);
    }

    // pCQT's object neither lies inside this node's object nor contains it: this node's object moves
    // down into a node of its own and a container of both takes its place.
    u8 AddAtThisLevel(CQuadTree* pCQT, P& refOperate) {
        if (refOperate.IsOverlapped(m_Data, pCQT->m_Data)) refOperate.ResolveOverlap(m_Data, pCQT->m_Data);
        CQuadTree* m = new CQuadTree(m_Data);
        setFileAndLine(m, __FILE__, __LINE__);
        if (!m) return 0;
        m_Data = refOperate.MakeContainer(m->m_Data, pCQT->m_Data);
        CQuadTree* aside[4];
        for (int i = 0; i < 4; ++i) {
            aside[i] = m_Children[i];
            m_Children[i] = nullptr;
        }
        Add(m, refOperate);
        Add(pCQT, refOperate);
        for (CQuadTree* c : aside)
            if (c) Add(c, refOperate);
        return 1;
    }

    // Pre-order visit, children in index order; a node that fails IsIntersecting hides its subtree.
    u8 DoIt(P& refOperate) {
        if (!refOperate.IsIntersecting(m_Data)) return 0;
        u8 r = refOperate.DoIt(m_Data);
        for (CQuadTree* c : m_Children)
            if (c) r = r | c->DoIt(refOperate);
        return r;
    }

    // Destroys the subtree and its objects, post-order.
    static void DelTree(CQuadTree* pCQT, P& refOperate) {
        if (!pCQT) return;
        for (CQuadTree* c : pCQT->m_Children)
            if (c) DelTree(c, refOperate);
        refOperate.DestroyData(pCQT->m_Data);
        delete pCQT;
    }

    T m_Data;
    CQuadTree* m_Children[4]; // bit 0 = upper half in x, bit 1 = upper half in z
};

/*
 * Keeps nodes in a circle where the first node's m_prev is the last, deletes those still linked
 * when the list dies, and hands unlinked ones back undeleted.
 */
#include "media/linked.h"

linked_list::~linked_list() {
    if (!m_first) return;
    // Break the circle, then delete along it.
    linked_node *p = m_first;
    p->m_prev->m_next = nullptr;
    m_first = nullptr;
    m_count = 0;
    m_version++;
    while (p) {
        // Read before the delete, as the node takes its links with it.
        linked_node *n = p->m_next;
        delete p;
        p = n;
    }
}

void linked_list::insert_before_first(linked_node *node) {
    if (!m_first) {
        node->m_next = node->m_prev = node;
        m_first = node;
    } else {
        node->m_next = m_first;
        node->m_prev = m_first->m_prev;
        m_first->m_prev->m_next = node;
        m_first->m_prev = node;
    }
    m_count++;
    m_version++;
}

void linked_list::add_end(linked_node *node) { insert_before_first(node); }

void linked_list::add_front(linked_node *node) {
    insert_before_first(node);
    // In a circle the place before the first is also the end, so moving m_first is enough.
    m_first = node;
}

void linked_list::unlink_member(linked_node *node) {
    if (node->m_next == node) {
        m_first = nullptr;
    } else {
        node->m_prev->m_next = node->m_next;
        node->m_next->m_prev = node->m_prev;
        if (m_first == node) m_first = node->m_next;
    }
    node->m_next = node->m_prev = nullptr;
    m_count--;
    m_version++;
}

// Compares addresses along this circle, so a node on another list is left alone.
int linked_list::unlink(linked_node *node) {
    if (!m_first || !node) return 0;
    linked_node *p = m_first;
    do {
        if (p == node) {
            unlink_member(node);
            return 1;
        }
        p = p->m_next;
    } while (p != m_first);
    return 0;
}

#pragma once
// An intrusive circular doubly linked list.  Images, palettes, dirty
// rectangles and the pointer sprite derive from linked_node so that they
// can sit on a list without a separate allocation.

class linked_list;

class linked_node {
public:
    linked_node() = default;
    linked_node(const linked_node &) = delete;
    linked_node &operator=(const linked_node &) = delete;
    virtual ~linked_node() = default;

    linked_node *next() const { return m_next; }
    linked_node *prev() const { return m_prev; }

private:
    friend class linked_list;
    linked_node *m_next = nullptr;
    linked_node *m_prev = nullptr;
};

class linked_list {
public:
    linked_list() = default;
    linked_list(const linked_list &) = delete;
    linked_list &operator=(const linked_list &) = delete;
    // Deletes every node still on the list.
    ~linked_list();

    linked_node *first() const { return m_first; }
    int count() const { return m_count; }
    // Changes with every insertion and removal, so that a structure kept
    // beside the list can tell whether someone else changed it.
    unsigned long version() const { return m_version; }

    // Inserts the node at the end of the circle (just before the first).
    void add_end(linked_node *node);
    // Inserts the node the same way and makes it the first.
    void add_front(linked_node *node);
    // Takes the node out; 0 when it is not on this list.
    int unlink(linked_node *node);
    // Takes out a node that the caller knows to be on this list, without
    // searching for it.
    void unlink_member(linked_node *node);

private:
    void insert_before_first(linked_node *node);

    linked_node *m_first = nullptr;
    int m_count = 0;
    unsigned long m_version = 0;
};

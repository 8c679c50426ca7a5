(cond ((eq 1 1) 'a) (t 'b)) (and 1 2) (or nil 3) (equal '(1 (2 "a")) '(1 (2 "a"))) (substr 0 2 "hello") (search "l" "hello") (elt "abc" 1) (schar "abc" 2) (num2str 42) (digstr 5 3) (char-code #\a) (code-char 66)
(trace 2) (+ 1 2) (untrace) (bit-and 7 3) (mod -7 2) (/ 7 2) (abs -3) (min 1 2) (atan2 1 1) (eq0 0) (listp nil) (numberp 3) (symbolp 'a)

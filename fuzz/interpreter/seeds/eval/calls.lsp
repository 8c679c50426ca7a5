(defun f (x y) (if (> x 0) (f (- x 1) (cons x y)) y)) (f 10 nil) (mapcar 'f '(1 2) '(nil nil))
(do ((i 0 (setq i (+ i 1)))) ((>= i 3) i) (print i)) (for x in '(1 2 3) do (print x))

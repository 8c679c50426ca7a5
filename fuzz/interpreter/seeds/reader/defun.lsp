(defun f (x) (if (not x) (progn 1 2) (list "a\"b" #\c #'car `(a ,b))))

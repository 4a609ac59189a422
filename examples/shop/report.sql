PRINT 'Products from 5 up, the dearest first:';
SELECT * FROM product WHERE price >= 5 ORDER BY price DESC;

PRINT 'Who bought what:';
SELECT name, title, quantity FROM sale, customer, product
 WHERE customer.id = sale.customer AND product.id = sale.product;

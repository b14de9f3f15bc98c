-- The sample database offered by "New Sample Database": a small shop with customers,
-- products, orders and their lines, a view of order totals, an index and a trigger that keeps
-- each product's stock in step with the order lines.

PRAGMA foreign_keys = ON;

CREATE TABLE Customers (
    CustomerId INTEGER PRIMARY KEY,
    Name TEXT NOT NULL,
    Email TEXT UNIQUE,
    City TEXT,
    JoinedOn TEXT NOT NULL DEFAULT (date('now'))
);

CREATE TABLE Products (
    ProductId INTEGER PRIMARY KEY,
    Name TEXT NOT NULL,
    Category TEXT NOT NULL,
    UnitPrice REAL NOT NULL CHECK (UnitPrice >= 0),
    InStock INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE Orders (
    OrderId INTEGER PRIMARY KEY,
    CustomerId INTEGER NOT NULL REFERENCES Customers(CustomerId) ON DELETE CASCADE,
    OrderedOn TEXT NOT NULL,
    Status TEXT NOT NULL DEFAULT 'open' CHECK (Status IN ('open', 'shipped', 'cancelled'))
);

CREATE TABLE OrderItems (
    OrderId INTEGER NOT NULL REFERENCES Orders(OrderId) ON DELETE CASCADE,
    ProductId INTEGER NOT NULL REFERENCES Products(ProductId),
    Quantity INTEGER NOT NULL CHECK (Quantity > 0),
    PRIMARY KEY (OrderId, ProductId)
) WITHOUT ROWID;

CREATE INDEX OrdersByCustomer ON Orders(CustomerId, OrderedOn);

CREATE TRIGGER OrderItemTakesStock AFTER INSERT ON OrderItems
BEGIN
    UPDATE Products SET InStock = InStock - NEW.Quantity WHERE ProductId = NEW.ProductId;
END;

CREATE VIEW OrderTotals AS
    SELECT o.OrderId, c.Name AS Customer, o.OrderedOn, o.Status,
           SUM(i.Quantity) AS Items, ROUND(SUM(i.Quantity * p.UnitPrice), 2) AS Total
    FROM Orders o
    JOIN Customers c ON c.CustomerId = o.CustomerId
    JOIN OrderItems i ON i.OrderId = o.OrderId
    JOIN Products p ON p.ProductId = i.ProductId
    GROUP BY o.OrderId;

INSERT INTO Customers (CustomerId, Name, Email, City, JoinedOn) VALUES
    (1, 'Ada Brook', 'ada@example.com', 'Leeds', '2023-01-14'),
    (2, 'Tomas Reyes', 'tomas@example.com', 'Valencia', '2023-03-02'),
    (3, 'Mina Okafor', 'mina@example.com', 'Lagos', '2023-06-21'),
    (4, 'Jonas Berg', NULL, 'Bergen', '2024-02-09');

INSERT INTO Products (ProductId, Name, Category, UnitPrice, InStock) VALUES
    (1, 'Notebook', 'Stationery', 3.5, 120),
    (2, 'Fountain Pen', 'Stationery', 24.0, 30),
    (3, 'Desk Lamp', 'Furniture', 39.9, 12),
    (4, 'Bookshelf', 'Furniture', 129.0, 4),
    (5, 'Coffee Mug', 'Kitchen', 8.25, 60);

INSERT INTO Orders (OrderId, CustomerId, OrderedOn, Status) VALUES
    (1, 1, '2024-03-01', 'shipped'),
    (2, 2, '2024-03-05', 'shipped'),
    (3, 1, '2024-04-11', 'open'),
    (4, 3, '2024-04-12', 'cancelled');

INSERT INTO OrderItems (OrderId, ProductId, Quantity) VALUES
    (1, 1, 4),
    (1, 2, 1),
    (2, 3, 1),
    (2, 5, 2),
    (3, 4, 1),
    (4, 5, 6);

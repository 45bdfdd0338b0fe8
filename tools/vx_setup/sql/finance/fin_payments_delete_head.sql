@BillDetID int

@DocId int,
@DocTypeId int

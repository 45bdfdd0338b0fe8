CREATE PROCEDURE GetFilledPatientTables
  @PatientId int,
  @FromDateCons datetime
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @TableName varchar(60), @Sql nvarchar(4000), @Found int, @Res varchar(8000)
  SET @Res = ''
  DECLARE EditorTables CURSOR LOCAL FAST_FORWARD FOR
    SELECT TABLE_NAME FROM EDITOR_TABLES ORDER BY EDITOR_TABLES_ID
  OPEN EditorTables
  FETCH NEXT FROM EditorTables INTO @TableName
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SET @Found = 0
    IF @FromDateCons > CAST(0 AS datetime) AND EXISTS (SELECT * FROM METAFIELD
         WHERE TABLE_NAME = @TableName AND FIELD_NAME = 'DATE_CONSULTATION')
      SET @Sql = N'IF EXISTS (SELECT * FROM ' + QUOTENAME(@TableName)
        + N' WHERE PATIENTS_ID = @Id AND DATE_CONSULTATION > @FromDate) SET @Found = 1'
    ELSE
      SET @Sql = N'IF EXISTS (SELECT * FROM ' + QUOTENAME(@TableName) + N' WHERE PATIENTS_ID = @Id) SET @Found = 1'
    EXEC sp_executesql @Sql, N'@Id int, @FromDate datetime, @Found int OUTPUT', @Id = @PatientId,
      @FromDate = @FromDateCons, @Found = @Found OUTPUT
    IF @Found = 1
      SET @Res = @Res + @TableName + ';'
    FETCH NEXT FROM EditorTables INTO @TableName
  END
  CLOSE EditorTables
  DEALLOCATE EditorTables
  SELECT CAST(@Res AS text) AS FilledTables
END
